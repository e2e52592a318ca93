// Pieces every way of starting a child process shares: the text of a system
// error, ignoring SIGPIPE once for the whole process, and the child's
// environment with overrides applied.
#pragma once

#include <csignal>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.hpp"

extern char** environ;

namespace vr::platform::detail {

// "{system message} (os error {code})".
inline std::string system_error_text(int err) {
    return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")";
}

// A write to a child that has ended must be an error, not the end of us.
inline void ignore_sigpipe_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    });
}

// Our environment with the overrides set or removed.
inline std::vector<std::string> child_environment(const EnvOverrides& env) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        if (env.count(entry.substr(0, entry.find('=')))) continue;
        out.push_back(std::move(entry));
    }
    for (const auto& [name, value] : env)
        if (value) out.push_back(name + "=" + *value);
    return out;
}

} // namespace vr::platform::detail
