// A command body's outcome: its value, or one human-readable error text.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace vr {

struct Error {
    std::string text;
};

template <class T>
class Outcome {
public:
    Outcome(T value) : v_(std::move(value)) {}
    Outcome(Error error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(v_); }
    const T& value() const { return std::get<0>(v_); }
    const std::string& error() const { return std::get<1>(v_).text; }

private:
    std::variant<T, Error> v_;
};

// For bodies that answer null.
struct Unit {};

inline Error fail(std::string text) { return Error{std::move(text)}; }

} // namespace vr
