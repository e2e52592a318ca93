#include "storage/commit_steps.hpp"

#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vr::storage {

namespace {

bool holds(const PlacedFile& file, const std::string& name) {
    struct stat st;
    return ::fstatat(file.folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           std::uint64_t(st.st_dev) == file.entry.device && std::uint64_t(st.st_ino) == file.entry.inode;
}

} // namespace

bool still_staged(const PlacedFile& file) {
    struct stat st;
    return file.folder >= 0 && ::fstatat(file.folder, file.entry.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void put_back(const std::vector<PlacedFile>& files) {
    for (const auto& file : files) {
        if (file.folder < 0) continue;
        const CommitEntry& e = file.entry;
        if (!e.backup.empty()) {
            // A kept link to the file still in place leaves the place as it
            // is (a rename between two names of one file does nothing), so
            // the kept name is dropped afterwards in any case.
            ::renameat(file.folder, e.backup.c_str(), file.folder, e.name.c_str());
            ::unlinkat(file.folder, e.backup.c_str(), 0);
        } else if (holds(file, e.name)) {
            ::unlinkat(file.folder, e.name.c_str(), 0);
        }
        ::unlinkat(file.folder, e.temp.c_str(), 0);
    }
    flush_folders(files);
}

void finish_commit(const std::vector<PlacedFile>& files) {
    for (const auto& file : files)
        if (still_staged(file)) ::renameat(file.folder, file.entry.temp.c_str(), file.folder, file.entry.name.c_str());
    flush_folders(files);
    for (const auto& file : files)
        if (file.folder >= 0 && !file.entry.backup.empty()) ::unlinkat(file.folder, file.entry.backup.c_str(), 0);
}

void flush_folders(const std::vector<PlacedFile>& files) {
    std::set<int> done;
    for (const auto& file : files)
        if (file.folder >= 0 && done.insert(file.folder).second) ::fsync(file.folder);
}

} // namespace vr::storage
