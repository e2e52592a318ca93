// Running a program to its end with captured output, and starting one that is
// not waited for. (The long-running Child with a writable input lives in
// process_child.cpp; the helpers both use are in process_common.hpp.)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "platform/process_common.hpp"

namespace vr::platform {

// The short name comes from glibc's sigabbrev_np, so signal 9 gives "terminated by signal 9
// (SIGKILL)". A number it does not know prints as "unknown".
std::string ProcessExit::describe() const {
    if (exited) return "exit code " + std::to_string(code);
    const char* abbrev = ::sigabbrev_np(signal);
    std::string name = abbrev ? std::string("SIG") + abbrev : std::string("unknown");
    return "terminated by signal " + std::to_string(signal) + " (" + name + ")";
}

namespace {

using detail::child_environment;
using detail::ignore_sigpipe_once;

std::string system_text(int err) { return detail::system_error_text(err); }

// Both ends are close-on-exec, so no other child spawned meanwhile inherits them. A child gets its
// copies only through the dup2 actions in spawn_with.
struct Pipe {
    int read = -1, write = -1;
    bool open() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
};

// Always resets to -1, so closing twice is harmless. The cleanup paths in run_capture close every
// end, opened or not, and rely on this.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A status that is neither an exit nor a signal leaves the defaults: exited false, code -1, signal
// 0.
ProcessExit exit_of(int status) {
    ProcessExit e;
    if (WIFEXITED(status)) {
        e.exited = true;
        e.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        e.signal = WTERMSIG(status);
    }
    return e;
}

// Retries on EINTR only. Any other failure returns -1, and the caller then keeps its default exit.
pid_t wait_for(pid_t pid, int& status) {
    pid_t r;
    do r = ::waitpid(pid, &status, 0);
    while (r < 0 && errno == EINTR);
    return r;
}

// Starts argv with the given descriptors as its standard streams (-1: /dev/null).
// Returns the pid, or -1 with err set.
pid_t spawn_with(const std::vector<std::string>& argv, const int fds[3], const EnvOverrides& env,
                 bool newSession, int& err) {
    if (argv.empty()) {
        err = EINVAL;
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each standard stream either takes the given descriptor or /dev/null, opened read-only for 0
    // and write-only for 1 and 2.
    for (int target = 0; target < 3; ++target) {
        if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);
        else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling, whatever we ignore.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    short flags = POSIX_SPAWN_SETSIGDEF;
    // With newSession the child leads a session of its own, apart from our process group and
    // terminal.
    if (newSession) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto envStrings = child_environment(env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawnp returns its error number instead of setting errno, so it goes straight into
    // err.
    err = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err == 0 ? pid : -1;
}

} // namespace

// Our copies of the child's pipe ends are closed right after the spawn. Without that, end-of-file
// on out and err would never arrive, because we would still hold their write ends.
RunResult run_capture(const std::vector<std::string>& argv, const std::string& input, const EnvOverrides& env) {
    ignore_sigpipe_once();
    RunResult result;
    Pipe in, out, errPipe;
    // The failing pipe2 leaves errno set. Ends that were never opened are -1, which close_fd
    // skips.
    if (!in.open() || !out.open() || !errPipe.open()) {
        int e = errno;
        for (int* fd : {&in.read, &in.write, &out.read, &out.write, &errPipe.read, &errPipe.write}) close_fd(*fd);
        result.startError = system_text(e);
        return result;
    }
    int childFds[3] = {in.read, out.write, errPipe.write};
    int err = 0;
    pid_t pid = spawn_with(argv, childFds, env, false, err);
    close_fd(in.read);
    close_fd(out.write);
    close_fd(errPipe.write);
    if (pid < 0) {
        close_fd(in.write);
        close_fd(out.read);
        close_fd(errPipe.read);
        result.startError = system_text(err);
        return result;
    }
    result.started = true;

    // Feed the input and drain both outputs together so no pipe fills up.
    std::size_t written = 0;
    // Empty input closes stdin at once, so the child sees end-of-file. Otherwise the write end is
    // made non-blocking, so a full input pipe never stalls the reading of the outputs.
    if (input.empty()) close_fd(in.write);
    else ::fcntl(in.write, F_SETFL, ::fcntl(in.write, F_GETFL) | O_NONBLOCK);
    char buf[65536];
    // Runs until all three descriptors are closed. A closed one is -1, which poll ignores.
    while (out.read >= 0 || errPipe.read >= 0 || in.write >= 0) {
        pollfd fds[3] = {{out.read, POLLIN, 0}, {errPipe.read, POLLIN, 0}, {in.write, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got <= 0) {
                close_fd(i == 0 ? out.read : errPipe.read);
                continue;
            }
            (i == 0 ? result.run.out : result.run.err).append(buf, std::size_t(got));
        }
        // Each POLLOUT writes what the pipe takes. For example, with 100000 bytes of input and
        // room for 65536, written becomes 65536 and a later round sends the remaining 34464.
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = ::write(in.write, input.data() + written, input.size() - written);
            if (put > 0) written += std::size_t(put);
            // A child that stops reading ends our feeding, not the run.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) close_fd(in.write);
        }
    }
    close_fd(in.write);
    close_fd(out.read);
    close_fd(errPipe.read);
    int status = 0;
    // If waitpid fails, exit keeps its defaults: exited false, code -1.
    if (wait_for(pid, status) == pid) result.run.exit = exit_of(status);
    return result;
}

// All three streams go to /dev/null and the child gets a new session. No environment overrides
// apply.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv) {
    int fds[3] = {-1, -1, -1};
    int err = 0;
    pid_t pid = spawn_with(argv, fds, {}, true, err);
    if (pid < 0) return system_text(err);
    // Reap it whenever it ends, so no zombie stays behind.
    std::thread([pid] {
        int status = 0;
        wait_for(pid, status);
    }).detach();
    return std::nullopt;
}

} // namespace vr::platform
