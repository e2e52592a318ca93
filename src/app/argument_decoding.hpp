// Reading a command's argument out of the call's payload: a string or one of
// the command records, in object or array shape, with the exact rejection
// texts the interface and outside callers see.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "app/command_message.hpp"
#include "app/json_text.hpp"
#include "app/outcome.hpp"
#include "app/record_fields.hpp"

namespace vr {

// A reading failure's reason; empty when the value was read.
using Reason = std::optional<std::string>;

// "invalid args `{key}` for command `{command}`: {reason}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// One reader per field type.
Reason read_value(const Json& j, std::string& out);
Reason read_value(const Json& j, std::optional<std::string>& out);
Reason read_value(const Json& j, std::uint32_t& out);
Reason read_value(const Json& j, double& out);
Reason read_value(const Json& j, Json& out);

template <class T>
Reason read_value(const Json& j, std::vector<T>& out);
template <Record R>
Reason read_value(const Json& j, R& out);

namespace detail {

// A field that becomes a path is refused when it holds a NUL.
Reason path_fault(const std::string& text, std::string_view key);
Reason path_fault(const std::optional<std::string>& text, std::string_view key);

// Reads one field's value, then, for a path field, checks the text.
template <class F, class R>
Reason read_field(const F& field, const Json& j, R& out) {
    if (auto failure = read_value(j, out.*field.member)) return failure;
    if constexpr (std::is_same_v<typename F::Type, std::string> ||
                  std::is_same_v<typename F::Type, std::optional<std::string>>) {
        if (field.names_path) return path_fault(out.*field.member, field.key);
    }
    return std::nullopt;
}

std::string invalid_type(const Json& j, std::string_view expected);
std::string too_few_elements(std::size_t position, std::string_view record, std::size_t count);
std::string too_many_elements(std::size_t length);

template <Record R>
Reason read_object(const Json& j, R& out) {
    std::array<bool, field_count<R>> set{};
    for (auto it = j.begin(); it != j.end(); ++it) { // ascending key order
        Reason failure;
        each_field<R>([&](const auto& field, std::size_t i) {
            if (it.key() != field.key) return true;
            set[i] = true;
            failure = read_field(field, it.value(), out);
            return false;
        });
        if (failure) return failure;
    }
    Reason failure;
    each_field<R>([&](const auto& field, std::size_t i) {
        if (set[i]) return true;
        using T = typename std::decay_t<decltype(field)>::Type;
        switch (field.presence) {
        case Presence::Required: failure = "missing field `" + std::string(field.key) + "`"; return false;
        case Presence::Optional:
        case Presence::Defaulted: out.*field.member = T{}; return true;
        }
        return true;
    });
    return failure;
}

template <Record R>
Reason read_array(const Json& j, R& out) {
    Reason failure;
    each_field<R>([&](const auto& field, std::size_t i) {
        using T = typename std::decay_t<decltype(field)>::Type;
        if (i < j.size()) {
            failure = read_field(field, j[i], out);
            return !failure;
        }
        if (field.presence == Presence::Defaulted) {
            out.*field.member = T{};
            return true;
        }
        failure = too_few_elements(i, RecordLayout<R>::name, field_count<R>);
        return false;
    });
    if (failure) return failure;
    if (j.size() > field_count<R>) return too_many_elements(j.size());
    return std::nullopt;
}

} // namespace detail

template <class T>
Reason read_value(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) return detail::invalid_type(j, "a sequence");
    std::vector<T> items(j.size());
    for (std::size_t i = 0; i < j.size(); ++i)
        if (auto failure = read_value(j[i], items[i])) return failure;
    out = std::move(items);
    return std::nullopt;
}

template <Record R>
Reason read_value(const Json& j, R& out) {
    if (j.is_object()) return detail::read_object(j, out);
    if (j.is_array()) return detail::read_array(j, out);
    return detail::invalid_type(j, std::string("struct ") + RecordLayout<R>::name);
}

// Reason when the argument key cannot be found, or the payload is raw bytes;
// otherwise the value under the key.
std::variant<const Json*, std::string> find_argument(std::string_view command, std::string_view key,
                                                     const Payload& payload);

// The argument under `key`, read as T (a string or a record), or the
// rejection text.
template <class T>
Outcome<T> decode_argument(std::string_view command, std::string_view key, const Payload& payload) {
    auto found = find_argument(command, key, payload);
    if (auto* reason = std::get_if<std::string>(&found)) return fail(invalid_args_text(key, command, *reason));
    T value{};
    if (auto failure = read_value(*std::get<const Json*>(found), value))
        return fail(invalid_args_text(key, command, *failure));
    return value;
}

// A string argument that becomes a path: read as a string, then refused when
// it holds a NUL, with the same "invalid args" form.
Outcome<std::string> decode_path_argument(std::string_view command, std::string_view key, const Payload& payload);

} // namespace vr
