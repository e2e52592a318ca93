// Running out of memory on purpose: a test's child caps its own address
// space a little above what it maps, then does what must fail for want of
// memory and go on afterwards.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include <malloc.h>
#include <sys/resource.h>

namespace vr::test {

// The bytes this process maps now (VmSize).
inline std::uint64_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Caps the address space `room` bytes above what the process maps once the
// memory freed so far is given back; false when it cannot.
inline bool cap_address_space_above_use(std::uint64_t room) {
    malloc_trim(0);
    const std::uint64_t used = mapped_bytes();
    struct rlimit cap {used + room, used + room};
    return used != 0 && setrlimit(RLIMIT_AS, &cap) == 0;
}

} // namespace vr::test
