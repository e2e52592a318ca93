// Writing a command's outcome as its answer: compact JSON with record keys in
// their fixed order and absent optional values as null, or the error text
// unchanged.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/command_message.hpp"
#include "app/json_text.hpp"
#include "app/outcome.hpp"
#include "app/record_fields.hpp"
#include "storage/json_writer.hpp"

namespace vr {

// Leaf writers; a string that is not valid UTF-8 throws (json error).
void write_json(std::string& out, const std::string& text);
void write_json(std::string& out, double x); // non-finite as null
void write_json(std::string& out, bool b);
void write_json(std::string& out, std::uint32_t n);
void write_json(std::string& out, std::uint64_t n);
void write_json(std::string& out, const Json& value); // sorted keys
void write_json(std::string& out, Unit);
void write_json(std::string& out, const WrittenJson& value);

template <class T>
void write_json(std::string& out, const std::optional<T>& value);
template <class T>
void write_json(std::string& out, const std::vector<T>& items);
template <Record R>
void write_json(std::string& out, const R& record);

template <class T>
void write_json(std::string& out, const std::optional<T>& value) {
    if (value) write_json(out, *value);
    else out += "null";
}

template <class T>
void write_json(std::string& out, const std::vector<T>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        write_json(out, items[i]);
    }
    out += ']';
}

template <Record R>
void write_json(std::string& out, const R& record) {
    out += '{';
    each_field<R>([&](const auto& field, std::size_t i) {
        if (i) out += ',';
        write_json(out, std::string(field.key));
        out += ':';
        write_json(out, record.*field.member);
        return true;
    });
    out += '}';
}

// The value as compact JSON text, or "JSON error: {reason}". Running out of
// memory is not the value's fault: it goes on to the caller.
template <class T>
Outcome<std::string> json_text(const T& value) {
    try {
        std::string out;
        write_json(out, value);
        return out;
    } catch (const Json::exception& e) {
        return fail(std::string("JSON error: ") + e.what());
    }
}

inline Reply reject(std::string text) { return Reply{false, std::move(text)}; }

template <class T>
Reply to_reply(const Outcome<T>& outcome) {
    if (!outcome) return reject(outcome.error());
    auto text = json_text(outcome.value());
    if (!text) return reject(text.error());
    return Reply{true, std::move(text.value())};
}

inline Reply to_reply(bool value) { return Reply{true, value ? "true" : "false"}; }

// A project's answer: its document, written already and the bulk of it, takes
// the record's other fields in front of it in its own room rather than being
// copied behind them.
Reply to_reply(Outcome<ProjectFile>&& outcome);
Reply to_reply(Outcome<std::optional<ProjectFile>>&& outcome);

} // namespace vr
