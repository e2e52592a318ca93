/*
 * Implements the non-template half of argument reading: the "invalid args" wrapper text, readers
 * for strings, optional strings, u32, f64 and raw JSON, the lookup of an argument by key, and the
 * path-argument check. find_argument answers either a pointer into the payload or a reason;
 * decode_argument wraps that reason with invalid_args_text, and decode_path_argument adds the path
 * check once the string has been read. The string, u32 and f64 readers write to `out` only on
 * success and otherwise answer a reason text.
 */
#include "app/argument_decoding.hpp"

#include <limits>

#include "storage/path_guard.hpp"

namespace vr {

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

namespace detail {

Reason path_fault(const std::string& text, std::string_view key) {
    // The check itself is delegated to storage::nul_in_path, with the key in backticks as the
    // label for its message.
    return storage::nul_in_path(text, "`" + std::string(key) + "`");
}

Reason path_fault(const std::optional<std::string>& text, std::string_view key) {
    // An absent optional has no text, so it never faults.
    return text ? path_fault(*text, key) : std::nullopt;
}

std::string invalid_type(const Json& j, std::string_view expected) {
    return "invalid type: " + describe_unexpected(j) + ", expected " + std::string(expected);
}

// For example, (1, "Foo", 3) gives "invalid length 1, expected struct Foo with 3 elements"; a
// count of 1 takes the singular "element".
std::string too_few_elements(std::size_t position, std::string_view record, std::size_t count) {
    return "invalid length " + std::to_string(position) + ", expected struct " + std::string(record) + " with " +
           std::to_string(count) + (count == 1 ? " element" : " elements");
}

std::string too_many_elements(std::size_t length) {
    return "invalid length " + std::to_string(length) + ", expected fewer elements in array";
}

} // namespace detail

Reason read_value(const Json& j, std::string& out) {
    if (!j.is_string()) return detail::invalid_type(j, "a string");
    out = j.get_ref<const std::string&>();
    return std::nullopt;
}

Reason read_value(const Json& j, std::optional<std::string>& out) {
    // JSON null clears the optional instead of failing as a non-string.
    if (j.is_null()) {
        out.reset();
        return std::nullopt;
    }
    std::string text;
    if (auto failure = read_value(j, text)) return failure;
    out = std::move(text);
    return std::nullopt;
}

// Only JSON integers pass, from 0 up to 4294967295; 4294967296 and -1 are refused with their
// value, and 3.0 is refused as a wrong type.
Reason read_value(const Json& j, std::uint32_t& out) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    if (j.is_number_unsigned()) {
        const auto n = j.get<std::uint64_t>();
        if (n > max) return "invalid value: integer `" + std::to_string(n) + "`, expected u32";
        out = static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    if (j.is_number_integer()) { // signed: parsed from a text with a minus sign
        const auto n = j.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max)
            return "invalid value: integer `" + std::to_string(n) + "`, expected u32";
        out = static_cast<std::uint32_t>(n);
        return std::nullopt;
    }
    return detail::invalid_type(j, "u32");
}

Reason read_value(const Json& j, double& out) {
    // Integers are accepted too and converted to double.
    if (!j.is_number()) return detail::invalid_type(j, "f64");
    out = j.get<double>();
    return std::nullopt;
}

Reason read_value(const Json& j, Json& out) {
    // Any JSON, null included, is copied as is, so this reader never fails.
    out = j;
    return std::nullopt;
}

std::variant<const Json*, std::string> find_argument(std::string_view command, std::string_view key,
                                                     const Payload& payload) {
    // A raw-bytes body has no keys to look up.
    if (std::holds_alternative<RawBody>(payload))
        return "command " + std::string(command) + " expected a value for key " + std::string(key) +
               " but the IPC call used a bytes payload";
    const Json& args = std::get<Json>(payload);
    // A payload that is not an object, such as an array or null, falls through to the missing-key
    // reason.
    if (args.is_object()) {
        auto it = args.find(key);
        if (it != args.end()) return &*it;
    }
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

Outcome<std::string> decode_path_argument(std::string_view command, std::string_view key, const Payload& payload) {
    auto text = decode_argument<std::string>(command, key, payload);
    // The failure is already wrapped in the "invalid args" form, so it is passed on unchanged.
    if (!text) return text;
    if (auto fault = detail::path_fault(text.value(), key)) return fail(invalid_args_text(key, command, *fault));
    return text;
}

} // namespace vr
