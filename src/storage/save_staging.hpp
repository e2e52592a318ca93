// The files of one save, written under temporary names beside the places
// they are to take, so that nothing the previous version uses is touched
// until the whole save is known to be good. `commit` then renames them into
// place in the order they were staged (the project file last); a staging
// dropped without a commit removes what it wrote and the folders it made.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"
#include "storage/project_open.hpp"

namespace vr::storage {

class SaveStaging {
public:
    SaveStaging() = default;
    SaveStaging(const SaveStaging&) = delete;
    SaveStaging& operator=(const SaveStaging&) = delete;
    ~SaveStaging();

    // Creates the folder with its missing parents, noting the ones it made.
    Outcome<Unit> make_folders(const std::filesystem::path& folder);
    // Promises `place` to a file of this save, so that no other file of it
    // takes the same free name.
    void claim(const std::filesystem::path& place);
    bool claimed(const std::filesystem::path& place) const;

    // Stages `bytes` for `place`; `label` names the file in the checks.
    Outcome<Unit> write(const std::filesystem::path& place, std::string_view bytes, std::string label, bool durable);
    // Stages a copy of the file `from` for `place`.
    Outcome<Unit> copy(const std::filesystem::path& place, const std::filesystem::path& from, std::string label);

    // Where opening's checks read the staged files.
    const StagedReads& reads() const { return reads_; }

    // Renames every staged file into place, in the order staged.
    Outcome<Unit> commit();

private:
    struct Staged {
        std::filesystem::path place;
        std::filesystem::path temp;
    };
    void stage(const std::filesystem::path& place, std::filesystem::path temp, std::string label);

    std::vector<Staged> staged_;
    std::vector<std::filesystem::path> madeFolders_; // outermost first
    std::set<std::string> claims_;
    StagedReads reads_;
};

} // namespace vr::storage
