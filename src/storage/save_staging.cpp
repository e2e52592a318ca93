#include "storage/save_staging.hpp"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

SaveStaging::~SaveStaging() {
    for (const auto& file : staged_) ::unlink(file.temp.c_str());
    // Only folders left empty go: a folder this save made holds nothing else.
    for (auto it = madeFolders_.rbegin(); it != madeFolders_.rend(); ++it) ::rmdir(it->c_str());
}

Outcome<Unit> SaveStaging::make_folders(const fs::path& folder) {
    std::vector<fs::path> missing;
    for (fs::path f = folder; !f.empty(); f = f.parent_path()) {
        struct stat st;
        if (::stat(f.c_str(), &st) == 0) break;
        missing.push_back(f);
        if (f == f.parent_path()) break;
    }
    auto made = create_folders(folder);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        struct stat st;
        if (::stat(it->c_str(), &st) == 0) madeFolders_.push_back(*it);
    }
    return made;
}

void SaveStaging::claim(const fs::path& place) { claims_.insert(normalize_lexically(place).native()); }

bool SaveStaging::claimed(const fs::path& place) const {
    return claims_.contains(normalize_lexically(place).native());
}

void SaveStaging::stage(const fs::path& place, fs::path temp, std::string label) {
    reads_.add(place, temp, std::move(label));
    staged_.push_back({place, std::move(temp)});
}

Outcome<Unit> SaveStaging::write(const fs::path& place, std::string_view bytes, std::string label, bool durable) {
    auto temp = write_temporary_beside(place, bytes, durable);
    if (!temp) return fail(temp.error());
    stage(place, std::move(temp.value()), std::move(label));
    return Unit{};
}

Outcome<Unit> SaveStaging::copy(const fs::path& place, const fs::path& from, std::string label) {
    auto temp = copy_temporary_beside(place, from);
    if (!temp) return fail(temp.error());
    stage(place, std::move(temp.value()), std::move(label));
    return Unit{};
}

Outcome<Unit> SaveStaging::commit() {
    // Renames in one folder: they fail only when the disk itself does.
    for (std::size_t k = 0; k < staged_.size(); ++k) {
        if (::rename(staged_[k].temp.c_str(), staged_[k].place.c_str()) != 0) {
            const int err = errno;
            staged_.erase(staged_.begin(), staged_.begin() + std::ptrdiff_t(k));
            return fail(errno_to_string(err));
        }
    }
    staged_.clear();
    madeFolders_.clear();
    return Unit{};
}

} // namespace vr::storage
