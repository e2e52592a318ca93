// Test-only library, preloaded into the program under test (LD_PRELOAD):
// makes one file's save slow without touching the product. The rename that
// puts VR_TEST_HOLD_RENAME_TO in place is held for VR_TEST_HOLD_RENAME_SECONDS
// before it is done; once the hold begins, the file VR_TEST_HOLD_RENAME_MARKER
// is created so that the test knows the save is under way. Every other
// rename passes straight through. A name given against a folder's
// descriptor is taken as the path it stands for.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void hold_if_target(const char* to) {
    const char* target = std::getenv("VR_TEST_HOLD_RENAME_TO");
    if (!target || !to || std::strcmp(target, to) != 0) return;
    if (const char* marker = std::getenv("VR_TEST_HOLD_RENAME_MARKER")) {
        const int fd = ::open(marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) ::close(fd);
    }
    const char* seconds = std::getenv("VR_TEST_HOLD_RENAME_SECONDS");
    unsigned left = seconds ? static_cast<unsigned>(std::strtoul(seconds, nullptr, 10)) : 0;
    while (left > 0) left = ::sleep(left);
}

// The path a name given against a folder's descriptor stands for.
std::string path_at(int dir, const char* name) {
    if (!name || name[0] == '/' || dir == AT_FDCWD) return name ? name : "";
    char link[64], folder[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = ::readlink(link, folder, sizeof folder - 1);
    if (n <= 0) return name;
    return std::string(folder, std::size_t(n)) + "/" + name;
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to) {
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    hold_if_target(to);
    return real(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) {
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    hold_if_target(path_at(to_dir, to).c_str());
    return real(from_dir, from, to_dir, to);
}
