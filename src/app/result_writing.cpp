#include "app/result_writing.hpp"

#include "storage/number_text.hpp"

namespace vr {

void write_json(std::string& out, const std::string& text) { out += Json(text).dump(); }

void write_json(std::string& out, double x) {
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    out += storage::float_text(x);
}

void write_json(std::string& out, bool b) { out += b ? "true" : "false"; }
void write_json(std::string& out, std::uint32_t n) { out += std::to_string(n); }
void write_json(std::string& out, std::uint64_t n) { out += std::to_string(n); }
void write_json(std::string& out, const Json& value) { storage::write_json_within(out, value, out.max_size()); }
void write_json(std::string& out, Unit) { out += "null"; }
void write_json(std::string& out, const WrittenJson& value) { out += value.text; }

} // namespace vr
