#include "storage/project_folder.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// The components of `path` below `folder`, both normalised; none when it
// does not lie inside.
std::optional<std::deque<std::string>> components_below(const fs::path& path, const fs::path& folder) {
    auto relative = relative_inside(path, folder);
    if (!relative) return std::nullopt;
    std::deque<std::string> out;
    for (const auto& part : fs::path(*relative))
        if (!part.empty()) out.push_back(part.string());
    return out;
}

std::optional<fs::path> real_path(const fs::path& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) return std::nullopt;
    fs::path out(resolved);
    std::free(resolved);
    return out;
}

// Where the link `name` in the folder `at` (known as `real`) leads: its
// target without links, or nothing. A target that lies outside `within`
// as it is written is not looked at (it may be a share that stopped
// answering); the link is then taken for one leading outside.
std::optional<fs::path> link_target(int at, const std::string& name, const fs::path& real, const fs::path& within,
                                    bool& outside) {
    outside = false;
    char text[PATH_MAX];
    const ssize_t got = ::readlinkat(at, name.c_str(), text, sizeof text);
    if (got > 0 && std::size_t(got) < sizeof text) {
        const fs::path written(std::string(text, std::size_t(got)));
        if (!lies_inside(written.is_absolute() ? written : real / written, within)) {
            outside = true;
            return std::nullopt;
        }
    }
    return real_path(real / name);
}

// How many links one walk follows before it gives up, as the kernel does.
constexpr int kMaxLinks = 40;

// The refusals of a folder on the way that is a link.
std::string link_outside_text(const fs::path& folder) {
    return "Cannot save into " + path_text(folder) + ": it is a link leading outside the project folder";
}

std::string link_elsewhere_text(const fs::path& folder) {
    return "Cannot save into " + path_text(folder) + ": it is a link leading outside the project's assets folder";
}

std::string dangling_link_text(const fs::path& folder) {
    return "Cannot save into " + path_text(folder) + ": it is a link to a folder that does not exist";
}

// A folder opened for reading, or, where it cannot be read, for writing
// into only.
UniqueFd open_folder_at(int at, const char* name, bool& readable) {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    UniqueFd fd(::openat(at, name, flags));
    readable = bool(fd);
    if (!fd && errno == EACCES) fd.reset(::openat(at, name, flags | O_PATH));
    return fd;
}

// Why the entry `name` of the folder `at` is not walked into: a link
// leading elsewhere, or the error `err`.
std::string refusal_at(int at, const std::string& name, int err, const fs::path& shown, const fs::path& real,
                       const ProjectFolder& root) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno_to_string(err);
    if (!S_ISLNK(st.st_mode)) return errno_to_string(S_ISDIR(st.st_mode) ? err : ENOTDIR);
    bool outside = false;
    auto target = link_target(at, name, real, root.real, outside);
    if (outside) return link_outside_text(shown / name);
    if (!target) return errno == ENOENT ? dangling_link_text(shown / name) : errno_to_string(errno);
    return components_below(*target, root.real) ? link_elsewhere_text(shown / name) : link_outside_text(shown / name);
}

} // namespace

Outcome<Unit> make_project_folder(const fs::path& projectFile, std::vector<fs::path>& made) {
    auto parent = parent_folder(projectFile);
    if (!parent) return fail("Project path has no parent directory");
    return make_missing_folders(parent->empty() ? fs::path(".") : *parent, 0777, made);
}

Outcome<ProjectFolder> open_project_folder(const fs::path& projectFile) {
    auto parent = parent_folder(projectFile);
    if (!parent) return fail("Project path has no parent directory");
    auto assets = project_assets_dir(projectFile);
    if (!assets) return fail(assets.error());
    ProjectFolder root;
    root.path = parent->empty() ? fs::path(".") : *parent;
    root.assets = assets.value().filename().native();
    root.projectName = projectFile.filename().native();
    root.fd.reset(::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    root.readable = bool(root.fd);
    if (!root.fd) {
        if (errno != EACCES) return fail(errno_to_string(errno));
        root.fd.reset(::open(root.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.fd) return fail(errno_to_string(errno));
    }
    auto real = real_path(root.path);
    if (!real) return fail(errno_to_string(errno));
    root.real = *real;
    return root;
}

Outcome<Unit> take_folder_turn(ProjectFolder& root, TurnUse use) {
    root.turn.reset();
    auto turn = take_folder_turn(root.fd.get(), root.readable, root.path, use);
    if (!turn) return fail(turn.error());
    root.turn = std::move(turn.value());
    return Unit{};
}

Outcome<std::optional<BeneathFolder>> open_folder_beneath(const ProjectFolder& root, const fs::path& folder,
                                                          std::vector<fs::path>* made) {
    auto below = components_below(folder, root.path);
    if (!below) return fail(link_outside_text(folder));
    BeneathFolder out{UniqueFd(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0)), root.readable, root.real};
    if (!out.fd) return fail(errno_to_string(errno));
    if (below->empty()) return std::optional<BeneathFolder>(std::move(out));
    if (below->front() != root.assets) return fail(link_elsewhere_text(folder));
    // The assets folder itself is a real folder: a link there leads elsewhere.
    const fs::path assetsShown = root.path / root.assets;
    const fs::path assetsReal = root.real / root.assets;
    std::deque<std::string> left = std::move(*below);
    fs::path shown = root.path;
    int links = 0;
    while (!left.empty()) {
        const std::string name = left.front();
        bool readable = false;
        if (UniqueFd next = open_folder_at(out.fd.get(), name.c_str(), readable)) {
            left.pop_front();
            out.fd = std::move(next);
            out.readable = readable;
            out.real /= name;
            shown /= name;
            continue;
        }
        const int err = errno;
        if (err == ENOENT) {
            if (!made) return std::optional<BeneathFolder>();
            made->push_back(out.real / name);
            if (::mkdirat(out.fd.get(), name.c_str(), 0777) != 0) {
                const int mkErr = errno;
                made->pop_back();
                if (mkErr != EEXIST) return fail(errno_to_string(mkErr));
            }
            continue; // opened, and looked at, on the next round
        }
        struct stat st;
        const bool link = ::fstatat(out.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        bool outside = false;
        const fs::path target =
            link ? link_target(out.fd.get(), name, out.real, root.real, outside).value_or(fs::path()) : fs::path();
        auto inside = target.empty() || out.real == root.real ? std::nullopt : components_below(target, assetsReal);
        if (!inside) return fail(refusal_at(out.fd.get(), name, err, shown, out.real, root));
        // A link to a folder inside the assets folder: walked again from
        // there through real folders.
        if (++links > kMaxLinks) return fail(errno_to_string(ELOOP));
        left.pop_front();
        for (auto it = inside->rbegin(); it != inside->rend(); ++it) left.push_front(*it);
        out.fd = open_folder_at(root.fd.get(), root.assets.c_str(), out.readable);
        if (!out.fd) return fail(errno_to_string(errno));
        out.real = assetsReal;
        shown = assetsShown;
    }
    return std::optional<BeneathFolder>(std::move(out));
}

} // namespace vr::storage
