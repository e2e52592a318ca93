// The long-running child with a pipe on its input: argv without a shell,
// close-on-exec pipes, kill during a blocked write, signal status, reaping.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include <sys/wait.h>

#include "platform/process.hpp"

using vr::platform::Child;
using namespace std::chrono_literals;

namespace {
std::unique_ptr<Child> start(const std::vector<std::string>& argv, const vr::platform::EnvOverrides& env = {}) {
    std::string error;
    auto child = Child::spawn(argv, error, env);
    EXPECT_TRUE(child) << error;
    return child;
}
} // namespace

TEST(Child, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    auto child = start({"printf", "[%s]", "a b", "$HOME", "; echo x", "*"});
    child->close_stdin();
    auto exit = child->wait();
    ASSERT_TRUE(exit && exit->success());
    EXPECT_EQ(child->stdout_text(), "[a b][$HOME][; echo x][*]");
}

TEST(Child, InputOutputErrorAndEnvironment) {
    auto child = start({"sh", "-c", "cat; echo \"$VR_CHILD_TEST\" >&2; exit 7"}, {{"VR_CHILD_TEST", "set"}, {"HOME", std::nullopt}});
    std::string payload(300000, 'x'); // more than a pipe holds: output is drained while we write
    std::string error;
    ASSERT_TRUE(child->write_stdin(reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), error)) << error;
    child->close_stdin();
    auto exit = child->wait();
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->exited);
    EXPECT_EQ(exit->code, 7);
    EXPECT_EQ(child->stdout_text().size(), payload.size());
    EXPECT_EQ(child->stderr_tail(), "set\n");
}

TEST(Child, MissingProgramIsAStartError) {
    std::string error;
    EXPECT_FALSE(Child::spawn({"/nonexistent/program"}, error));
    EXPECT_EQ(error, "No such file or directory (os error 2)");
    EXPECT_FALSE(Child::spawn({}, error));
}

TEST(Child, KillEndsABlockedWriteAndGivesSignalStatus) {
    auto child = start({"sleep", "600"});
    auto writing = std::async(std::launch::async, [&] {
        std::string big(8 << 20, 'x'), error;
        bool ok = child->write_stdin(reinterpret_cast<const unsigned char*>(big.data()), big.size(), error);
        return ok ? std::string("written") : error;
    });
    EXPECT_EQ(writing.wait_for(200ms), std::future_status::timeout);
    EXPECT_FALSE(child->wait(50ms)); // still running
    EXPECT_FALSE(child->try_wait());
    child->kill();
    ASSERT_EQ(writing.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(writing.get(), "Broken pipe (os error 32)"); // an error, not SIGPIPE
    auto exit = child->wait();
    ASSERT_TRUE(exit);
    EXPECT_FALSE(exit->exited);
    EXPECT_EQ(exit->signal, SIGKILL);
    EXPECT_FALSE(exit->success());
    child->kill(); // after the end: no effect, no other process signalled
}

TEST(Child, OurPipeEndsAreNotInheritedByALaterChild) {
    // The first child waits for the end of its input; a second child started
    // meanwhile must not hold that input open.
    auto reader = start({"cat"});
    auto other = start({"sleep", "600"});
    reader->close_stdin();
    auto exit = reader->wait(20s);
    ASSERT_TRUE(exit) << "a later child kept the first child's input open";
    EXPECT_TRUE(exit->success());
}

TEST(Child, EveryChildIsReaped) {
    int pid = 0;
    {
        auto child = start({"sleep", "600"});
        pid = child->pid();
    } // the destructor kills and reaps
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    auto quick = start({"true"});
    quick->close_stdin();
    ASSERT_TRUE(quick->wait(20s));
    EXPECT_EQ(::waitpid(quick->pid(), nullptr, WNOHANG), -1);
}
