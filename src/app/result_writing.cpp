/*
 * Writes command outcomes as compact JSON. It holds the leaf writers for each field type, and the
 * project answers, which put the other fields of a ProjectFile in front of its already-written
 * document.
 */
#include "app/result_writing.hpp"

#include "storage/number_text.hpp"

namespace vr {

namespace {

Reply project_reply(ProjectFile& file) {
    std::string document = std::move(file.document.text);
    // Clearing after the move makes the document write nothing, so the head ends in "document":}
    // whatever the moved-from string held.
    file.document.text.clear();
    auto head = json_text(file); // the document last, written empty: ..."document":}
    if (!head) return reject(head.error());
    std::string& text = head.value();
    // Drops the closing brace, leaving the text ending in "document":.
    text.pop_back();
    // The short head is inserted in front of the large document, so the document itself is not
    // copied a second time.
    document.insert(0, text);
    document.push_back('}');
    return Reply{true, std::move(document)};
}

} // namespace

Reply to_reply(Outcome<ProjectFile>&& outcome) {
    if (!outcome) return reject(outcome.error());
    return project_reply(outcome.value());
}

Reply to_reply(Outcome<std::optional<ProjectFile>>&& outcome) {
    if (!outcome) return reject(outcome.error());
    // A successful outcome that holds no project answers null.
    if (!outcome.value()) return Reply{true, "null"};
    return project_reply(*outcome.value());
}

// The JSON library's dump escapes the text as a JSON string and throws on invalid UTF-8; json_text
// turns that into a "JSON error" text.
void write_json(std::string& out, const std::string& text) { out += Json(text).dump(); }

void write_json(std::string& out, double x) {
    // NaN and infinities have no JSON form, so both are written as null.
    if (!std::isfinite(x)) {
        out += "null";
        return;
    }
    out += storage::float_text(x);
}

void write_json(std::string& out, bool b) { out += b ? "true" : "false"; }
void write_json(std::string& out, std::uint32_t n) { out += std::to_string(n); }
void write_json(std::string& out, std::uint64_t n) { out += std::to_string(n); }
// The budget passed is out.max_size(), so the string's own limit is the only bound here.
void write_json(std::string& out, const Json& value) { storage::write_json_within(out, value, out.max_size()); }
void write_json(std::string& out, Unit) { out += "null"; }
void write_json(std::string& out, const WrittenJson& value) { out += value.text; }

} // namespace vr
