// The project files of the default projects folder, newest first, each with
// its thumbnail.
#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "storage/app_root.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/json_reader.hpp"
#include "storage/project_open.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// Any failure, whether an unreadable file, bad JSON or no picture, gives no thumbnail, and the
// entry is still listed.
std::optional<std::string> listed_thumbnail(const fs::path& file) {
    auto text = read_utf8_file(file);
    if (!text) return std::nullopt;
    auto document = parse_json_file_text(text.value());
    if (!document) return std::nullopt;
    return project_thumbnail_data_url(document.value(), file);
}

} // namespace

Outcome<std::vector<ProjectListEntry>> list_project_files() {
    auto folder = default_projects_dir();
    if (!folder) return fail(folder.error());
    // A missing folder is made first, so the listing runs on a folder that exists, possibly empty.
    if (auto made = create_folders(folder.value()); !made) return fail(made.error());

    DIR* dir = ::opendir(folder.value().c_str());
    if (!dir) return fail(errno_to_string(errno));
    std::vector<ProjectListEntry> entries;
    std::optional<std::string> failure;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells the two
        // apart, so it is cleared before each call.
        errno = 0;
        dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) failure = errno_to_string(errno);
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Only names with the project extension are listed; other files and folders are skipped.
        if (file_extension(name) != std::optional<std::string>(kProjectExtension)) continue;
        // The entry's own time (a link is not followed).
        struct stat st;
        // One failed stat ends the listing with that error, and the entries gathered so far are
        // dropped.
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            failure = errno_to_string(errno);
            break;
        }
        fs::path path = folder.value() / name;
        // Times at or before the epoch are counted as 0.
        std::uint64_t modified = st.st_mtim.tv_sec > 0 ? std::uint64_t(st.st_mtim.tv_sec) : 0;
        entries.push_back({path_text(path), file_name_text(path).value_or("Untitled.skyloom"), modified,
                           listed_thumbnail(path)});
    }
    ::closedir(dir);
    if (failure) return fail(*failure);
    // The sort is stable and newest first, so files with equal times keep the order the folder
    // gave them.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ProjectListEntry& a, const ProjectListEntry& b) { return a.modified > b.modified; });
    return entries;
}

} // namespace vr::storage
