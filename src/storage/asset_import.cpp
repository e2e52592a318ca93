#include "storage/asset_import.hpp"

#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>

#include "storage/commit_steps.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/save_record.hpp"
#include "storage/save_staging.hpp"
#include "storage/record_file.hpp"
#include "storage/save_state.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// A file written under a hidden name in the import's folder, removed unless
// it is given its name. Like a save's, it is named in a record of the
// program's own state before it is made, so that a crash leaves nothing for
// good: the next save or open of the project removes it.
class HiddenFile {
public:
    explicit HiddenFile(const ImportFolder& folder) : folder_(folder) {}
    HiddenFile(const HiddenFile&) = delete;
    HiddenFile& operator=(const HiddenFile&) = delete;
    ~HiddenFile() {
        if (!name_.empty()) ::unlinkat(folder_.folder.fd.get(), name_.c_str(), 0);
        record_.drop();
    }

    Outcome<UniqueFd> create() {
        auto state = open_save_state(RecordOf::Import);
        if (!state) return fail(state.error());
        const ProjectFolder& root = folder_.root;
        if (auto begun = record_.begin(state.value(), root.projectName, root.real_project().native()); !begun)
            return fail(begun.error());
        const std::string where = relative_inside(folder_.folder.real, root.real).value_or("");
        if (auto noted = record_.note(folder_line(where), true); !noted) return fail(noted.error());
        auto hidden = record_.create_hidden(folder_.folder.fd.get());
        if (!hidden) return fail(hidden.error());
        name_ = std::move(hidden.value().name);
        return std::move(hidden.value().fd);
    }
    const std::string& name() const { return name_; }
    void placed() { name_.clear(); }

private:
    const ImportFolder& folder_;
    RecordWriter record_{RecordOf::Import};
    std::string name_;
};

// Closes the hidden file once what was written into it is on the disk.
Outcome<Unit> close_written(UniqueFd fd) {
    if (int err = flush_file(fd.get())) return fail(errno_to_string(err));
    if (::close(fd.release()) != 0) return fail(errno_to_string(errno));
    return Unit{};
}

// Gives the hidden file the name `base` in the folder; false when `unique`
// and the name is taken (errno is then EEXIST).
bool rename_hidden(int dir, const HiddenFile& file, const std::string& base, bool unique) {
    if (!unique) return ::renameat(dir, file.name().c_str(), dir, base.c_str()) == 0;
    // A name taken meanwhile by another program is not replaced; where the
    // volume cannot tell, the turn keeps this program's own writers apart.
    int moved = ::renameat2(dir, file.name().c_str(), dir, base.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
        moved = ::renameat(dir, file.name().c_str(), dir, base.c_str());
    return moved == 0;
}

// The imported file's name on the disk: its folder, and the folders the
// import made on the way, flushed.
Outcome<Unit> flush_name(const ImportFolder& folder) {
    int err = flush_folder(folder.folder.fd.get(), folder.folder.readable);
    if (!err) err = flush_made_folders(folder.made);
    if (err) return fail(errno_to_string(err));
    return Unit{};
}

// Gives the hidden file its name in the folder's turn, and answers once the
// name is on the disk.
Outcome<fs::path> place(ImportFolder& folder, const ImportName& name, HiddenFile& file) {
    commit_step("imported");
    if (auto turn = take_folder_turn(folder.root, TurnUse::Write); !turn) return fail(turn.error());
    const int dir = folder.folder.fd.get();
    fs::path target;
    if (!name.unique) {
        const std::string fixed = name.ext.empty() ? name.stem : name.stem + "." + name.ext;
        keep_permissions(dir, fixed, file.name());
        if (!rename_hidden(dir, file, fixed, false)) return fail(errno_to_string(errno));
        target = folder.path / fixed;
    } else {
        std::set<std::string> tried;
        for (;;) {
            auto free = allocate_unique_file_name(folder.path, name.stem, name.ext, [&](const fs::path& candidate) {
                struct stat st;
                const std::string base = candidate.filename().native();
                return tried.contains(base) || ::fstatat(dir, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
            });
            if (!free) return fail(free.error());
            const std::string base = free.value().filename().native();
            if (rename_hidden(dir, file, base, true)) {
                target = std::move(free.value());
                break;
            }
            if (errno != EEXIST) return fail(errno_to_string(errno));
            tried.insert(base);
        }
    }
    file.placed();
    if (auto flushed = flush_name(folder); !flushed) return fail(flushed.error());
    return target;
}

} // namespace

Outcome<ImportFolder> open_import_folder(const fs::path& projectFile, const fs::path& folder) {
    std::vector<fs::path> made; // folders made stay, as the import's first step
    if (auto parents = make_project_folder(projectFile, made); !parents) return fail(parents.error());
    auto root = open_project_folder(projectFile);
    if (!root) return fail(root.error());
    auto opened = open_folder_beneath(root.value(), folder, &made);
    if (!opened) return fail(opened.error());
    return ImportFolder{std::move(root.value()), std::move(*opened.value()), folder, std::move(made)};
}

Outcome<fs::path> import_bytes(ImportFolder& folder, const ImportName& name, std::string_view bytes) {
    HiddenFile file(folder);
    auto fd = file.create();
    if (!fd) return fail(fd.error());
    if (int err = write_whole(fd.value().get(), bytes, false)) return fail(errno_to_string(err));
    if (auto closed = close_written(std::move(fd.value())); !closed) return fail(closed.error());
    return place(folder, name, file);
}

Outcome<fs::path> import_copy(ImportFolder& folder, const ImportName& name, const fs::path& from) {
    struct stat st;
    auto source = open_regular_file(from, kAnySize, st);
    if (!source) return fail(source.error());
    HiddenFile file(folder);
    auto fd = file.create();
    if (!fd) return fail(fd.error());
    if (int err = copy_whole(source.value().get(), fd.value().get(), false)) return fail(errno_to_string(err));
    if (auto closed = close_written(std::move(fd.value())); !closed) return fail(closed.error());
    return place(folder, name, file);
}

Outcome<std::optional<ImportFolder>> open_existing_import_folder(const fs::path& projectFile, const fs::path& folder) {
    auto root = open_project_folder(projectFile);
    if (!root) return fail(root.error());
    auto opened = open_folder_beneath(root.value(), folder);
    if (!opened) return fail(opened.error());
    if (!opened.value()) return std::optional<ImportFolder>();
    return std::optional<ImportFolder>(ImportFolder{std::move(root.value()), std::move(*opened.value()), folder, {}});
}

Outcome<fs::path> import_written(ImportFolder& folder, const std::function<Outcome<ImportName>(int fd)>& write) {
    HiddenFile file(folder);
    auto fd = file.create();
    if (!fd) return fail(fd.error());
    auto name = write(fd.value().get());
    if (!name) return fail(name.error());
    if (auto closed = close_written(std::move(fd.value())); !closed) return fail(closed.error());
    return place(folder, name.value(), file);
}

Outcome<Unit> take_import_turn(ImportFolder& folder) { return take_folder_turn(folder.root, TurnUse::Write); }

} // namespace vr::storage
