// A running child process with a pipe on its standard input. The child is
// started with posix_spawnp (argv as given, never through a shell); our pipe
// ends are close-on-exec, so a later child never inherits FFmpeg's input and
// keeps it open. A reaper thread waits for the child and records its end under
// a lock; kill() takes the same lock, so a pid is never signalled after it was
// reaped (and possibly reused). A drain thread reads standard output and error
// so the child never blocks on a full pipe.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "platform/process_common.hpp"

namespace vr::platform {
namespace {

using detail::system_error_text;

constexpr std::size_t kTailLimit = 1 << 20;       // standard error kept
constexpr std::size_t kStdoutLimit = 16 << 20;    // standard output kept

void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

void append_bounded(std::string& buffer, const char* data, std::size_t size, std::size_t limit) {
    buffer.append(data, size);
    if (buffer.size() > limit) buffer.erase(0, buffer.size() - limit);
}

} // namespace

struct Child::Impl {
    pid_t pid = -1;
    bool ownGroup = false; // the child leads its own process group
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    std::mutex stdinLock; // guards stdinFd against a close during a write

    mutable std::mutex lock; // guards everything below
    std::condition_variable ended;
    bool reaped = false;
    bool drained = false;
    ProcessExit exit;
    std::string out;
    std::string err;

    std::thread reaper;
    std::thread drainer;

    void reap() {
        // Wait for the end without reaping, then reap under the lock: kill()
        // checks `reaped` under the same lock, so it never signals a pid
        // that was already released (and perhaps reused).
        siginfo_t info{};
        int r;
        do {
            r = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT);
        } while (r < 0 && errno == EINTR);
        std::lock_guard<std::mutex> g(lock);
        int status = 0;
        pid_t done;
        do {
            done = ::waitpid(pid, &status, 0);
        } while (done < 0 && errno == EINTR);
        if (done == pid) {
            if (WIFEXITED(status)) {
                exit.exited = true;
                exit.code = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                exit.exited = false;
                exit.signal = WTERMSIG(status);
            }
        }
        reaped = true;
        ended.notify_all();
    }

    void drain() {
        pollfd fds[2] = {{stdoutFd, POLLIN, 0}, {stderrFd, POLLIN, 0}};
        int open = 2;
        char buf[65536];
        while (open > 0) {
            int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    fds[i].fd = -1;
                    --open;
                    continue;
                }
                std::lock_guard<std::mutex> g(lock);
                if (i == 0) append_bounded(out, buf, std::size_t(got), kStdoutLimit);
                else append_bounded(err, buf, std::size_t(got), kTailLimit);
            }
        }
        std::lock_guard<std::mutex> g(lock);
        drained = true;
        ended.notify_all();
    }
};

std::unique_ptr<Child> Child::spawn(const std::vector<std::string>& argv, std::string& error,
                                    const EnvOverrides& env, bool ownGroup) {
    detail::ignore_sigpipe_once();
    if (argv.empty() || argv[0].empty()) {
        error = system_error_text(ENOENT);
        return nullptr;
    }
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) != 0) {
        error = system_error_text(errno);
        return nullptr;
    }
    if (::pipe2(outPipe, O_CLOEXEC) != 0) {
        error = system_error_text(errno);
        ::close(inPipe[0]);
        ::close(inPipe[1]);
        return nullptr;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        error = system_error_text(errno);
        for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1]}) ::close(fd);
        return nullptr;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the child's copies only.
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, emptyMask;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE); // we ignore it; the child gets the default back
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &emptyMask);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (ownGroup) flags |= POSIX_SPAWN_SETPGROUP; // group 0: a new group led by the child
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, flags);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings = detail::child_environment(env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0].c_str(), &actions, &attr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (rc != 0) {
        error = system_error_text(rc);
        for (int fd : {inPipe[1], outPipe[0], errPipe[0]}) ::close(fd);
        return nullptr;
    }

    std::unique_ptr<Child> child(new Child());
    child->impl_ = std::make_unique<Impl>();
    Impl* impl = child->impl_.get();
    impl->pid = pid;
    impl->ownGroup = ownGroup;
    impl->stdinFd = inPipe[1];
    impl->stdoutFd = outPipe[0];
    impl->stderrFd = errPipe[0];
    try {
        impl->reaper = std::thread([impl] { impl->reap(); });
        impl->drainer = std::thread([impl] { impl->drain(); });
    } catch (const std::system_error& e) {
        // Without its threads the child could not be reaped: end it here.
        if (!impl->reaper.joinable()) {
            ::kill(ownGroup ? -pid : pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            impl->reaped = true;
        }
        error = system_error_text(e.code().value());
        return nullptr;
    }
    return child;
}

Child::~Child() {
    if (!impl_) return;
    kill();
    close_stdin();
    if (impl_->reaper.joinable()) impl_->reaper.join();
    if (impl_->drainer.joinable()) impl_->drainer.join();
    close_fd(impl_->stdoutFd);
    close_fd(impl_->stderrFd);
}

bool Child::write_stdin(const unsigned char* data, std::size_t size, std::string& error) {
    std::lock_guard<std::mutex> g(impl_->stdinLock);
    if (impl_->stdinFd < 0) {
        error = system_error_text(EPIPE);
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(impl_->stdinFd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = system_error_text(errno);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

void Child::close_stdin() {
    // A write in progress holds stdinLock; kill() first if it must not wait.
    std::lock_guard<std::mutex> g(impl_->stdinLock);
    close_fd(impl_->stdinFd);
}

std::optional<ProcessExit> Child::wait(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock<std::mutex> g(impl_->lock);
    if (timeout) {
        if (!impl_->ended.wait_for(g, *timeout, [this] { return impl_->reaped; })) return std::nullopt;
    } else {
        impl_->ended.wait(g, [this] { return impl_->reaped; });
    }
    // Let the drain thread take what the child wrote just before it ended; a
    // grandchild that keeps the pipes open does not hold us for long.
    impl_->ended.wait_for(g, std::chrono::seconds(2), [this] { return impl_->drained; });
    return impl_->exit;
}

std::optional<ProcessExit> Child::try_wait() {
    std::lock_guard<std::mutex> g(impl_->lock);
    if (!impl_->reaped) return std::nullopt;
    return impl_->exit;
}

void Child::kill() {
    std::lock_guard<std::mutex> g(impl_->lock);
    // While the leader is not reaped its pid, and so its group's id, is
    // still ours.
    if (!impl_->reaped && impl_->pid > 0) ::kill(impl_->ownGroup ? -impl_->pid : impl_->pid, SIGKILL);
}

int Child::pid() const { return impl_->pid; }

std::string Child::stderr_tail() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->err;
}

std::string Child::stdout_text() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->out;
}

} // namespace vr::platform
