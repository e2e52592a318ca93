#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "platform/process.hpp"

using namespace vr::platform;

TEST(RunCapture, SeparatesOutputsAndReportsTheExit) {
    auto r = run_capture({"sh", "-c", "printf out; printf err >&2; exit 3"});
    ASSERT_TRUE(r.started) << r.startError;
    EXPECT_EQ(r.run.out, "out");
    EXPECT_EQ(r.run.err, "err");
    EXPECT_FALSE(r.run.exit.success());
    EXPECT_EQ(r.run.exit.describe(), "exit code 3");
}

TEST(RunCapture, ArgumentsAreNeverInterpretedByAShell) {
    auto r = run_capture({"printf", "%s|", "$(id)", "a b", "'q'"});
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.run.out, "$(id)|a b|'q'|");
}

TEST(RunCapture, FeedsLargeInputWhileDrainingLargeOutput) {
    // Both directions exceed a pipe's buffer: a sequential write-then-read deadlocks.
    std::string input(4 << 20, 'x');
    auto r = run_capture({"sh", "-c", "cat; head -c 3000000 /dev/zero >&2"}, input);
    ASSERT_TRUE(r.started);
    EXPECT_TRUE(r.run.exit.success());
    EXPECT_EQ(r.run.out.size(), input.size());
    EXPECT_EQ(r.run.err.size(), 3000000u);
}

TEST(RunCapture, AChildThatStopsReadingDoesNotKillUs) {
    std::string input(4 << 20, 'y');
    auto r = run_capture({"sh", "-c", "head -c 10 >/dev/null; echo done"}, input);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.run.out, "done\n");
}

TEST(RunCapture, EnvironmentOverridesSetAndRemove) {
    ::setenv("VR_TEST_REMOVED", "present", 1);
    auto r = run_capture({"sh", "-c", "printf '%s/%s' \"$VR_TEST_SET\" \"${VR_TEST_REMOVED-gone}\""}, {},
                         {{"VR_TEST_SET", "value"}, {"VR_TEST_REMOVED", std::nullopt}});
    ::unsetenv("VR_TEST_REMOVED");
    EXPECT_EQ(r.run.out, "value/gone");
}

TEST(RunCapture, MissingProgramIsAStartError) {
    auto r = run_capture({"vistaroam-no-such-program"});
    EXPECT_FALSE(r.started);
    EXPECT_EQ(r.startError, "No such file or directory (os error 2)");
}

TEST(ProcessExit, DescribesSignals) {
    auto r = run_capture({"sh", "-c", "kill -KILL $$"});
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.run.exit.exited);
    EXPECT_EQ(r.run.exit.describe(), "terminated by signal 9 (SIGKILL)");
}

TEST(SpawnDetached, DoesNotWaitAndLeavesNoZombie) {
    auto marker = std::filesystem::temp_directory_path() / ("vr-detached-" + std::to_string(::getpid()));
    std::filesystem::remove(marker);
    auto started = std::chrono::steady_clock::now();
    auto error = spawn_detached({"sh", "-c", "sleep 0.3; echo $PPID > \"$0\"", marker.string()});
    ASSERT_FALSE(error) << *error;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250));
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(marker));
    std::filesystem::remove(marker);
    EXPECT_EQ(spawn_detached({"vistaroam-no-such-program"}).value_or(""), "No such file or directory (os error 2)");
}
