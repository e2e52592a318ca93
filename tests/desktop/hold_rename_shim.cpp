// Test-only library, preloaded into the program under test (LD_PRELOAD):
// makes one file's save slow without touching the product. The rename that
// puts VR_TEST_HOLD_RENAME_TO in place is held for VR_TEST_HOLD_RENAME_SECONDS
// before it is done; once the hold begins, the file VR_TEST_HOLD_RENAME_MARKER
// is created so that the test knows the save is under way. Every other
// rename passes straight through.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    hold_if_target(to);
    return real(from_dir, from, to_dir, to);
}
