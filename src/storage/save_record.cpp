#include "storage/save_record.hpp"

#include <charconv>

#include <sys/stat.h>

#include "storage/file_io.hpp"
#include "storage/percent_decoding.hpp"

namespace vr::storage {

namespace {

constexpr std::string_view kHeader = "vistaroam save 2\n";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kStagedPrefix = ".vrs-";
constexpr std::string_view kRecordPrefix = "save-";
constexpr std::string_view kRecordSuffix = ".record";
constexpr std::size_t kSuffixDigits = 12;

bool hex_digits(std::string_view text) {
    if (text.size() != kSuffixDigits) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool plain_file_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool plain_folder(std::string_view folder) {
    if (folder.empty()) return true;
    std::size_t start = 0;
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
    return err == std::errc() && end == text.data() + text.size();
}

std::vector<std::string_view> fields_of(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::string identity_text(const FileIdentity& id) {
    return std::to_string(id.device) + '\t' + std::to_string(id.inode) + '\t' +
           (id.size ? std::to_string(*id.size) : std::string("-"));
}

bool read_identity(const std::string_view* fields, FileIdentity& id) {
    if (!read_number(fields[0], id.device) || !read_number(fields[1], id.inode)) return false;
    if (fields[2] == "-") return true;
    std::uint64_t size = 0;
    if (!read_number(fields[2], size)) return false;
    id.size = size;
    return true;
}

bool read_folder(std::string_view field, std::string& out) {
    auto folder = percent_decode(field);
    if (!folder || !plain_folder(*folder)) return false;
    out = std::move(*folder);
    return true;
}

} // namespace

FileIdentity identity_of(const struct stat& st, bool withSize) {
    FileIdentity id{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino), std::nullopt};
    if (withSize) id.size = std::uint64_t(st.st_size);
    return id;
}

bool is_identified(const struct stat& st, const FileIdentity& id) {
    // A kept file may be a link that stood at a place: links are replaced, not followed.
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    if (id.size && std::uint64_t(st.st_size) != *id.size) return false;
    if (std::uint64_t(st.st_dev) == id.device) return std::uint64_t(st.st_ino) == id.inode;
    return id.size.has_value();
}

std::string save_record_start(const std::string& project) {
    return std::string(kHeader) + "project\t" + percent_encode(project) + '\n';
}

std::string staged_file_line(const StagedFile& file) {
    return "staged\t" + percent_encode(file.folder) + '\t' + file.temp + '\t' + identity_text(file.id) + '\n';
}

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
    bool projectSeen = false, ended = false;
    // Whole lines only: a last line without its break was cut short.
    for (std::size_t end; !ended && (end = text.find('\n')) != std::string_view::npos; text.remove_prefix(end + 1)) {
        const auto fields = fields_of(text.substr(0, end));
        const std::string_view kind = fields[0];
        if (!projectSeen) {
            auto project = fields.size() == 2 && kind == "project" ? percent_decode(fields[1]) : std::nullopt;
            if (!project || project->empty() || project->front() != '/') return refused();
            record.project = std::move(*project);
            projectSeen = true;
        } else if (kind == "staged" && fields.size() == 6 && commit.empty()) {
            StagedFile file;
            if (!read_folder(fields[1], file.folder) || !is_staged_file_name(fields[2]) || !read_identity(&fields[3], file.id))
                return refused();
            file.temp = fields[2];
            record.staged.push_back(std::move(file));
        } else if (kind == "commit" && fields.size() == 11) {
            CommitEntry e;
            auto name = percent_decode(fields[2]);
            if (!read_folder(fields[1], e.folder) || !name || !plain_file_name(*name) || !is_staged_file_name(fields[3]) ||
                (fields[4] != "-" && !is_staged_file_name(fields[4])) || !read_identity(&fields[5], e.staged) ||
                !read_identity(&fields[8], e.kept))
                return refused();
            e.name = std::move(*name);
            e.temp = fields[3];
            if (fields[4] != "-") e.backup = fields[4];
            commit.push_back(std::move(e));
        } else if (kind == kEnd && fields.size() == 1 && !commit.empty()) {
            ended = true;
        } else {
            return refused();
        }
    }
    if (!projectSeen) return refused();
    if (ended) record.commit = std::move(commit);
    return record;
}

std::string staged_file_name() { return std::string(kStagedPrefix) + random_file_suffix(); }
std::string save_record_name(std::string_view projectKey) {
    return std::string(kRecordPrefix) + std::string(projectKey) + "-" + random_file_suffix() + std::string(kRecordSuffix);
}

bool is_staged_file_name(std::string_view name) {
    return name.starts_with(kStagedPrefix) && hex_digits(name.substr(kStagedPrefix.size()));
}

bool is_save_record_name(std::string_view name, std::string_view projectKey) {
    const std::string start = std::string(kRecordPrefix) + std::string(projectKey) + "-";
    return name.starts_with(start) && name.ends_with(kRecordSuffix) &&
           hex_digits(name.substr(start.size(), name.size() - start.size() - kRecordSuffix.size()));
}

} // namespace vr::storage
