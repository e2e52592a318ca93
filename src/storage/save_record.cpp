/*
 * Writes a save's record as tab-separated lines after a fixed header, and reads it back with each
 * field checked. The record opens with a project line, then gets folder and staged lines while
 * files are staged, then commit lines closed by an end line. Names and folders are percent-encoded
 * on writing; on reading they must be plain names and relative folders, and every staged, temp and
 * backup name must carry the record's own id. Reading stops at the first line cut short or of a
 * shape not allowed there, and a commit counts only once its end line is read.
 */
#include "storage/save_record.hpp"

#include <charconv>
#include <map>
#include <random>
#include <utility>

#include "storage/percent_decoding.hpp"

namespace vr::storage {

namespace {

// The first line of every record: text that does not start with it is refused whole.
constexpr std::string_view kHeader = "vistaroam save 3\n";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kHiddenPrefix = ".vrs-";
constexpr std::string_view kRecordPrefix = "save-";
constexpr std::string_view kRecordSuffix = ".record";
// An id is exactly this many lowercase hex digits, as new_record_id pads it and is_id checks it.
constexpr std::size_t kIdDigits = 16;

// Uppercase digits are refused, so each id has a single spelling.
bool is_id(std::string_view text) {
    if (text.size() != kIdDigits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A name that stays one entry of its folder: not empty, not "." or "..", and with no slash or NUL.
bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Each slash-separated part must be a plain name, so "/a", "a/", "a//b" and any ".." part are
// refused; only the empty folder stands for the project folder itself.
bool plain_folder(std::string_view folder) {
    if (folder.empty()) return true;
    std::size_t start = 0;
    // The loop runs once past the last slash, so a trailing slash yields an empty last part, which
    // fails.
    while (start <= folder.size()) {
        std::size_t slash = folder.find('/', start);
        if (slash == std::string_view::npos) slash = folder.size();
        if (!plain_file_name(folder.substr(start, slash - start))) return false;
        start = slash + 1;
    }
    return true;
}

// The whole text must be digits of the base: a sign, a 64-bit overflow or an unread tail as in
// "12x" all fail.
bool read_number(std::string_view text, std::uint64_t& out, int base = 10) {
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    return !text.empty() && err == std::errc() && end == text.data() + text.size();
}

// Empty fields are kept: "a\t\tb" gives three fields, and a line without tabs gives one, so
// fields[0] always exists.
std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Lowercase and without leading zeros: 255 gives "ff".
std::string hex(std::uint64_t value) {
    char out[17];
    auto [end, err] = std::to_chars(out, out + 16, value, 16);
    return std::string(out, end);
}

// "-" stands for an absent value, which read_optional reads back as absent.
std::string optional_text(const std::optional<std::uint64_t>& value, bool inHex) {
    if (!value) return "-";
    return inHex ? hex(*value) : std::to_string(*value);
}

// Three fields: inode in decimal, size in decimal, hash in hex, in the order read_identity reads
// them.
std::string identity_text(const FileIdentity& id) {
    return std::to_string(id.inode) + '\t' + optional_text(id.size, false) + '\t' + optional_text(id.hash, true);
}

bool read_optional(std::string_view field, std::optional<std::uint64_t>& out, int base) {
    if (field == "-") return true;
    std::uint64_t value = 0;
    if (!read_number(field, value, base)) return false;
    out = value;
    return true;
}

// Reads the three fields from `fields` onward; callers check the line's field count first.
bool read_identity(const std::string_view* fields, FileIdentity& id) {
    return read_number(fields[0], id.inode) && read_optional(fields[1], id.size, 10) &&
           read_optional(fields[2], id.hash, 16);
}

bool read_folder(std::string_view field, std::string& out) {
    auto folder = percent_decode(field);
    if (!folder || !plain_folder(*folder)) return false;
    out = std::move(*folder);
    return true;
}

} // namespace

// The header and the project line, with its id and the percent-encoded name and path.
std::string save_record_start(const std::string& id, const std::string& projectName, const std::string& projectPath) {
    return std::string(kHeader) + "project\t" + id + '\t' + percent_encode(projectName) + '\t' +
           percent_encode(projectPath) + '\n';
}

std::string folder_line(const std::string& folder) { return "folder\t" + percent_encode(folder) + '\n'; }

std::string staged_file_line(const StagedFile& file) {
    return "staged\t" + percent_encode(file.folder) + '\t' + file.temp + '\t' + identity_text(file.id) + '\n';
}

// All commit lines and the end line in one string, so that one note writes them together; an empty
// backup is written as "-".
std::string commit_lines(const std::vector<CommitEntry>& entries) {
    std::string out;
    for (const auto& e : entries)
        out += "commit\t" + percent_encode(e.folder) + '\t' + percent_encode(e.name) + '\t' + e.temp + '\t' +
               (e.backup.empty() ? "-" : e.backup) + '\t' + identity_text(e.staged) + '\t' + identity_text(e.kept) + '\n';
    out += kEnd;
    out += '\n';
    return out;
}

Outcome<SaveRecord> read_save_record(std::string_view text) {
    const auto refused = [] { return fail("a save record of another shape"); };
    if (!text.starts_with(kHeader)) return refused();
    text.remove_prefix(kHeader.size());
    SaveRecord record;
    std::vector<CommitEntry> commit;
    // Maps a file's folder and temp name to its index in record.staged, so a later line for that
    // file (as finish_staged writes with its size and hash) replaces the earlier one.
    std::map<std::pair<std::string, std::string>, std::size_t> stagedAt;
    bool projectSeen = false, ended = false;
    // hidden_file_record gives nothing for a name of another shape, which never equals the id.
    const auto ours = [&](std::string_view name) { return hidden_file_record(name) == record.id; };
    // A line after the project's, read into the record; false when it is of
    // no shape a record's line has there.
    const auto read_line = [&](const std::vector<std::string_view>& fields) {
        const std::string_view kind = fields[0];
        // Folder and staged lines are allowed only before the first commit line.
        if (kind == "folder" && fields.size() == 2 && commit.empty()) {
            std::string folder;
            if (!read_folder(fields[1], folder)) return false;
            record.folders.push_back(std::move(folder));
        } else if (kind == "staged" && fields.size() == 6 && commit.empty()) {
            StagedFile file;
            if (!read_folder(fields[1], file.folder) || !ours(fields[2]) || !read_identity(&fields[3], file.id))
                return false;
            file.temp = fields[2];
            auto [at, fresh] = stagedAt.try_emplace({file.folder, file.temp}, record.staged.size());
            if (fresh) record.staged.push_back(std::move(file));
            else record.staged[at->second] = std::move(file);
        } else if (kind == "commit" && fields.size() == 11) {
            CommitEntry e;
            auto name = percent_decode(fields[2]);
            if (!read_folder(fields[1], e.folder) || !name || !plain_file_name(*name) || !ours(fields[3]) ||
                (fields[4] != "-" && !ours(fields[4])) || !read_identity(&fields[5], e.staged) ||
                !read_identity(&fields[8], e.kept))
                return false;
            e.name = std::move(*name);
            e.temp = fields[3];
            if (fields[4] != "-") e.backup = fields[4];
            commit.push_back(std::move(e));
        } else if (kind == kEnd && fields.size() == 1 && !commit.empty()) {
            ended = true;
        } else {
            return false;
        }
        return true;
    };
    // Whole lines only: a last line without its break was cut short.
    for (std::size_t end; !ended && (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
        const auto fields = fields_of(text.substr(0, end));
        if (projectSeen) {
            if (read_line(fields)) continue;
            // The lines before a commit are not flushed one by one: a power
            // cut may leave them as zeros with later bytes after them, and
            // the record ends there. A commit is on the disk whole before it
            // acts: a line of it that cannot be read leaves it unknown.
            record.commitUnreadable = !commit.empty();
            break;
        }
        // The line after the header must be the project line; any other shape refuses the whole
        // record instead of ending it.
        if (fields.size() != 4 || fields[0] != "project" || !is_id(fields[1])) return refused();
        auto name = percent_decode(fields[2]);
        auto path = percent_decode(fields[3]);
        if (!name || !plain_file_name(*name) || !path) return refused();
        record.id = fields[1];
        record.projectName = std::move(*name);
        record.projectPath = std::move(*path);
        projectSeen = true;
    }
    // A header alone, or a project line cut short, gives no record.
    if (!projectSeen) return refused();
    // A commit without its end line is left out, as not begun.
    if (ended) record.commit = std::move(commit);
    return record;
}

std::string new_record_id() {
    std::random_device device;
    // Two draws of the device fill the high and low halves.
    const std::uint64_t value = (std::uint64_t(device()) << 32) ^ device();
    std::string out = hex(value);
    // Padded to full length: a value whose hex is "ab" gets 14 leading zeros.
    return std::string(kIdDigits - out.size(), '0') + out;
}

std::string hidden_file_name(std::string_view id, std::uint64_t n) {
    return std::string(kHiddenPrefix) + std::string(id) + '-' + std::to_string(n);
}

// Only the prefix, a 16-digit id, '-' and a decimal n without a leading zero are accepted: "-0"
// and "-01" are refused, so each n has one spelling.
std::optional<std::string> hidden_file_record(std::string_view name) {
    if (!name.starts_with(kHiddenPrefix)) return std::nullopt;
    name.remove_prefix(kHiddenPrefix.size());
    std::uint64_t n = 0;
    if (name.size() < kIdDigits + 2 || name[kIdDigits] != '-' || !is_id(name.substr(0, kIdDigits)) ||
        !read_number(name.substr(kIdDigits + 1), n) || name[kIdDigits + 1] == '0')
        return std::nullopt;
    return std::string(name.substr(0, kIdDigits));
}

// Any name with the prefix counts, even one hidden_file_record refuses.
bool is_staged_file_name(std::string_view name) { return name.starts_with(kHiddenPrefix); }

std::string save_record_name(std::string_view id) {
    return std::string(kRecordPrefix) + std::string(id) + std::string(kRecordSuffix);
}

std::optional<std::string> save_record_id(std::string_view name) {
    if (!name.starts_with(kRecordPrefix) || !name.ends_with(kRecordSuffix)) return std::nullopt;
    // The part between the prefix and the suffix must itself be an id.
    name = name.substr(kRecordPrefix.size(), name.size() - kRecordPrefix.size() - kRecordSuffix.size());
    if (!is_id(name)) return std::nullopt;
    return std::string(name);
}

} // namespace vr::storage
