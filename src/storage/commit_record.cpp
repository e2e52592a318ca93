/*
 * Writes and reads the text form of a commit record, and makes and recognises the hidden names of
 * staged files, kept files and records. The text is a header line, then one tab-separated line for
 * each entry, then a footer. Each entry line holds the percent-encoded folder and name, the staged
 * name, the kept name or "-", and the device and inode in decimal. Reading checks the header, the
 * footer, six fields for each line and every field's shape, and fails with a short text at the
 * first problem.
 */
#include "storage/commit_record.hpp"

#include <charconv>

#include "storage/file_io.hpp"
#include "storage/percent_decoding.hpp"

namespace vr::storage {

namespace {

// A text starting with any other first line fails as "not a commit record".
constexpr std::string_view kHeader = "vistaroam commit 1\n";
// A record is whole only with its last line: one cut short by a power cut
// before it reached the disk had nothing moved after it.
constexpr std::string_view kFooter = "end\n";
constexpr std::string_view kStagedPrefix = ".vrs-";
constexpr std::string_view kRecordPrefix = ".vrc-";
// The suffix is exactly this many lower-case hexadecimal digits, which `is_ours` checks.
constexpr std::size_t kSuffixDigits = 12;

bool is_ours(std::string_view name, std::string_view prefix) {
    // ".vrs-0123456789ab" is accepted, but upper-case digits or another length are refused.
    if (name.size() != prefix.size() + kSuffixDigits || !name.starts_with(prefix)) return false;
    for (char c : name.substr(prefix.size()))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool plain_file_name(std::string_view name) {
    // A single path part only: not empty, not "." or "..", and with no slash or NUL.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool plain_folder(std::string_view folder) {
    // An empty folder stands for the project folder itself.
    if (folder.empty()) return true;
    if (folder.front() == '/' || folder.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    // The `<=` checks the last part too, so a trailing slash or "a//b" gives an empty part and is
    // refused.
    while (start <= folder.size()) {
        std::size_t slash = folder.find('/', start);
        if (slash == std::string_view::npos) slash = folder.size();
        if (!plain_file_name(folder.substr(start, slash - start))) return false;
        start = slash + 1;
    }
    return true;
}

bool read_number(std::string_view text, std::uint64_t& out) {
    auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole field must be digits: "12x", "-1" and values past 64 bits fail.
    return err == std::errc() && end == text.data() + text.size();
}

} // namespace

std::string commit_record_text(const CommitRecord& record) {
    std::string out(kHeader);
    for (const auto& e : record.files) {
        // Folder and name are percent-encoded so a tab or newline in them cannot split a field,
        // while hidden names are written as they are and an empty kept name becomes "-".
        out += percent_encode(e.folder) + '\t' + percent_encode(e.name) + '\t' + e.temp + '\t' +
               (e.backup.empty() ? "-" : e.backup) + '\t' + std::to_string(e.device) + '\t' +
               std::to_string(e.inode) + '\n';
    }
    out += kFooter;
    return out;
}

Outcome<CommitRecord> read_commit_record(std::string_view text) {
    if (!text.starts_with(kHeader)) return fail("not a commit record");
    text.remove_prefix(kHeader.size());
    // A record whose last line never reached the disk lacks the footer and is refused here.
    if (!text.ends_with(kFooter)) return fail("a commit record cut short");
    text.remove_suffix(kFooter.size());
    CommitRecord record;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // Once the footer is removed, each entry line must still end in a newline.
        if (end == std::string_view::npos) return fail("a commit record cut short");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            // Splits at every tab, so a line with an extra tab has seven fields and is refused.
            fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (fields.size() != 6) return fail("a commit record of another shape");
        CommitEntry e;
        auto folder = percent_decode(fields[0]);
        auto name = percent_decode(fields[1]);
        // Checked after decoding, since an encoded name could decode to a slash or "..".
        if (!folder || !name || !plain_folder(*folder) || !plain_file_name(*name)) return fail("a commit record of another shape");
        e.folder = std::move(*folder);
        e.name = std::move(*name);
        e.temp = fields[2];
        // Turns "-" back into an empty kept name, meaning the place was free.
        if (fields[3] != "-") e.backup = fields[3];
        if (!is_staged_file_name(e.temp) || (!e.backup.empty() && !is_staged_file_name(e.backup)) ||
            !read_number(fields[4], e.device) || !read_number(fields[5], e.inode))
            return fail("a commit record of another shape");
        record.files.push_back(std::move(e));
    }
    // A record with no entries is refused even when its header and footer are whole.
    if (record.files.empty()) return fail("an empty commit record");
    return record;
}

// Fresh names join the prefix to a `random_file_suffix`.
std::string staged_file_name() { return std::string(kStagedPrefix) + random_file_suffix(); }
std::string commit_record_name() { return std::string(kRecordPrefix) + random_file_suffix(); }
bool is_staged_file_name(std::string_view name) { return is_ours(name, kStagedPrefix); }
bool is_commit_record_name(std::string_view name) { return is_ours(name, kRecordPrefix); }

} // namespace vr::storage
