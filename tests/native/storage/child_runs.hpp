// Saves run in child processes, so that a test can kill one at a step of
// its commit, hold one at a step while it looks, or run one as a user
// without privileges.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "storage/commands.hpp"
#include "storage/save_staging.hpp"

namespace vr::test {

namespace fs = std::filesystem;
using storage::set_commit_step_hook;

// The user a case runs as when the tests run as root: one without privileges.
constexpr uid_t kNobody = 65534;

inline Outcome<ProjectFile> save(const fs::path& project, Json document) {
    return storage::save_project_file({project.string(), project.stem().string(), std::move(document)});
}

// Runs `body` in a child process; its result is the child's exit code.
inline int in_child(const std::function<int()>& body) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Permissions do not bind root: run as root, the tests of what a user may
// not do give their folders to a user without privileges and run their case
// as that user; run as an ordinary user, they run it as that user.
inline bool give_to_case_user(const fs::path& path) { return ::geteuid() != 0 || ::chown(path.c_str(), kNobody, kNobody) == 0; }

// Runs `body` in a child process as the case's user.
inline int as_case_user(const std::function<int()>& body) {
    return in_child([&] {
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 99;
        return body();
    });
}

// A save of `project` that dies at the `count`th step `stop` of its commit.
inline void kill_save_at(const fs::path& project, Json document, const std::string& stop, int count) {
    static std::string wanted;
    static int left;
    wanted = stop;
    left = count;
    ASSERT_EQ(in_child([&] {
                  set_commit_step_hook([](std::string_view step) {
                      if (step == wanted && --left == 0) ::_exit(42);
                  });
                  (void)save(project, std::move(document));
                  return 0;
              }),
              42)
        << stop << " was not reached";
}

// A save run by a child process, held at a step until `finish`.
class PausedSave {
public:
    PausedSave(const fs::path& project, Json document, const std::string& at) {
        if (::pipe(paused_) != 0 || ::pipe(resume_) != 0) throw std::runtime_error("pipe");
        child_ = ::fork();
        if (child_ == 0) {
            static int pausedFd, resumeFd;
            static std::string step;
            pausedFd = paused_[1];
            resumeFd = resume_[0];
            step = at;
            set_commit_step_hook([](std::string_view reached) {
                if (reached != step) return;
                step.clear();
                char c = 0;
                (void)!::write(pausedFd, &c, 1);
                (void)!::read(resumeFd, &c, 1);
            });
            ::_exit(save(project, std::move(document)).ok() ? 0 : 1);
        }
        char c = 0;
        if (::read(paused_[0], &c, 1) != 1) throw std::runtime_error("the save did not reach its step");
    }
    ~PausedSave() {
        if (child_ > 0) finish();
        for (int fd : {paused_[0], paused_[1], resume_[0], resume_[1]}) ::close(fd);
    }
    // Lets the save go on; whether it succeeded.
    bool finish() {
        char c = 0;
        (void)!::write(resume_[1], &c, 1);
        int status = 0;
        ::waitpid(std::exchange(child_, -1), &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    int paused_[2] = {-1, -1}, resume_[2] = {-1, -1};
    pid_t child_ = -1;
};

} // namespace vr::test
