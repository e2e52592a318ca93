// Whether a process the test saw has ended, and the pids an open test
// dialog (tests/fixtures/storage/open-picker.sh) wrote down.
#pragma once

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace vr::test {

// True once the process has ended. A zombie counts as ended: its parent
// may be a process that does not reap (the container's first process).
inline bool process_gone(int pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

// The open picker's script and dialog pids; zeros when it never opened.
inline std::pair<int, int> open_picker_pids(const std::filesystem::path& file) {
    std::pair<int, int> pids{0, 0};
    std::ifstream(file) >> pids.first >> pids.second;
    return pids;
}

} // namespace vr::test
