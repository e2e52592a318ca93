#include "storage/project_folder.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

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

// How many links one walk follows before it gives up, as the kernel does.
constexpr int kMaxLinks = 40;

// The refusals of a folder on the way that is a link.
std::string link_outside_text(const fs::path& folder) {
    return "Cannot save into " + path_text(folder) + ": it is a link leading outside the project folder";
}

std::string dangling_link_text(const fs::path& folder) {
    return "Cannot save into " + path_text(folder) + ": it is a link to a folder that does not exist";
}

} // namespace

Outcome<ProjectFolder> open_project_folder(const fs::path& folder) {
    ProjectFolder root;
    root.path = folder.empty() ? fs::path(".") : folder;
    root.fd.reset(::open(root.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.fd) {
        const int err = errno;
        if (err != EACCES) return fail(errno_to_string(err));
        root.fd.reset(::open(root.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root.fd) return fail(errno_to_string(errno));
    } else {
        int locked;
        while ((locked = ::flock(root.fd.get(), LOCK_EX)) != 0 && errno == EINTR) {}
        root.locked = locked == 0;
    }
    auto real = real_path(root.path);
    if (!real) return fail(errno_to_string(errno));
    root.real = *real;
    return root;
}

Outcome<std::optional<BeneathFolder>> open_folder_beneath(const ProjectFolder& root, const fs::path& folder,
                                                          std::vector<fs::path>* made) {
    auto below = components_below(folder, root.path);
    if (!below) return fail(link_outside_text(folder));
    std::deque<std::string> left = std::move(*below);
    UniqueFd current(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) return fail(errno_to_string(errno));
    fs::path real = root.real;
    fs::path shown = root.path;
    int links = 0;
    while (!left.empty()) {
        const std::string name = left.front();
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd next(::openat(current.get(), name.c_str(), flags));
        if (!next && errno == EACCES) next.reset(::openat(current.get(), name.c_str(), flags | O_PATH));
        if (next) {
            left.pop_front();
            current = std::move(next);
            real /= name;
            shown /= name;
            continue;
        }
        const int err = errno;
        if (err == ENOENT) {
            if (!made) return std::optional<BeneathFolder>();
            made->push_back(real / name);
            if (::mkdirat(current.get(), name.c_str(), 0777) != 0) {
                const int mkErr = errno;
                made->pop_back();
                if (mkErr != EEXIST) return fail(errno_to_string(mkErr));
            }
            continue; // opened, and looked at, on the next round
        }
        struct stat st;
        if (::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(errno_to_string(err));
        if (!S_ISLNK(st.st_mode)) return fail(errno_to_string(S_ISDIR(st.st_mode) ? err : ENOTDIR));
        // A link: followed only to a folder inside the project folder, and
        // walked again from there through real folders.
        if (++links > kMaxLinks) return fail(errno_to_string(ELOOP));
        const fs::path link = shown / name;
        auto target = real_path(real / name);
        if (!target) return fail(errno == ENOENT ? dangling_link_text(link) : errno_to_string(errno));
        auto inside = components_below(*target, root.real);
        if (!inside) return fail(link_outside_text(link));
        left.pop_front();
        for (auto it = inside->rbegin(); it != inside->rend(); ++it) left.push_front(*it);
        current.reset(::fcntl(root.fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!current) return fail(errno_to_string(errno));
        real = root.real;
        shown = root.path;
    }
    return std::optional<BeneathFolder>(BeneathFolder{std::move(current), std::move(real)});
}

} // namespace vr::storage
