// Blocking calls run at once, are answered in the order their bodies finish,
// survive bodies that throw, and are always answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/blocking_tasks.hpp"

namespace vr {
namespace {

using namespace std::chrono_literals;

// Collects answers in arrival order.
struct Answers {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Reply> replies;

    Responder responder() {
        return [this](Reply r) {
            std::lock_guard lock(mutex);
            replies.push_back(std::move(r));
            changed.notify_all();
        };
    }
    bool wait_for(std::size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return replies.size() >= n; });
    }
};

// A gate the test opens; bodies wait on it.
struct Gate {
    std::promise<void> open_promise;
    std::shared_future<void> opened = open_promise.get_future().share();
    void open() { open_promise.set_value(); }
    bool wait() const { return opened.wait_for(20s) == std::future_status::ready; }
};

TEST(BlockingTasks, SeveralCallsRunAtOnceAndAreAnsweredInTheOrderTheyFinish) {
    BlockingPool pool;
    constexpr int calls = 9;
    std::atomic<int> started{0};
    std::vector<Gate> gates(calls);
    Answers answers;
    for (int i = 0; i < calls; ++i) {
        start_blocking_task(
            pool,
            [&, i] {
                ++started;
                if (!gates[i].wait()) return Reply{false, "gate never opened"};
                return Reply{true, std::to_string(i)};
            },
            answers.responder());
    }
    // All nine bodies are running at the same time before any may finish.
    for (int tries = 0; started < calls && tries < 2000; ++tries) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(started.load(), calls);

    const int finish_order[calls] = {4, 0, 8, 2, 7, 1, 3, 6, 5};
    for (int k = 0; k < calls; ++k) {
        gates[finish_order[k]].open();
        ASSERT_TRUE(answers.wait_for(k + 1));
    }
    for (int k = 0; k < calls; ++k) EXPECT_EQ(answers.replies[k].body, std::to_string(finish_order[k]));
}

TEST(BlockingTasks, AThrowingBodyIsAnsweredWithItsTaskAndThePoolGoesOn) {
    BlockingPool pool;
    Answers answers;
    start_blocking_task(pool, []() -> Reply { throw std::runtime_error("frame \"7\"\nlost"); }, answers.responder());
    ASSERT_TRUE(answers.wait_for(1));
    start_blocking_task(pool, []() -> Reply { throw 42; }, answers.responder());
    ASSERT_TRUE(answers.wait_for(2));
    start_blocking_task(pool, [] { return Reply{true, "null"}; }, answers.responder());
    ASSERT_TRUE(answers.wait_for(3));

    const std::string& first = answers.replies[0].body;
    EXPECT_FALSE(answers.replies[0].ok);
    EXPECT_TRUE(first.starts_with("task ")) << first;
    EXPECT_TRUE(first.ends_with(R"( panicked with message "frame \"7\"\nlost")")) << first;
    const std::string id = first.substr(5, first.find(' ', 5) - 5);
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos) << id;

    EXPECT_EQ(answers.replies[1].body, "task " + std::to_string(std::stoull(id) + 1) + " panicked");
    EXPECT_TRUE(answers.replies[2].ok);
}

TEST(BlockingTasks, ACallThatCannotBeStartedIsRejectedNotLeftUnanswered) {
    BlockingPool pool({.max_threads = 1, .max_waiting = 0, .idle_timeout = 1000ms});
    Gate gate;
    Answers answers;
    start_blocking_task(
        pool, [&] { return Reply{gate.wait(), "first"}; }, answers.responder());
    bool ran = false;
    start_blocking_task(
        pool, [&] { ran = true; return Reply{true, "second"}; }, answers.responder());
    ASSERT_TRUE(answers.wait_for(1));
    EXPECT_FALSE(answers.replies[0].ok);
    EXPECT_TRUE(answers.replies[0].body.starts_with("task ")) << answers.replies[0].body;
    EXPECT_NE(answers.replies[0].body.find(" could not be started: "), std::string::npos) << answers.replies[0].body;
    gate.open();
    ASSERT_TRUE(answers.wait_for(2));
    EXPECT_EQ(answers.replies[1].body, "first");
    EXPECT_FALSE(ran);
}

TEST(BlockingTasks, APoolOfOneThreadRunsItsJobsOneAtATimeInTheOrderGivenAndSurvivesAThrow) {
    // The command lane's shape: whatever each job takes, they finish in the
    // order they were handed over, and never two at once.
    BlockingPool lane({.max_threads = 1, .max_waiting = 100, .idle_timeout = 20ms});
    Answers answers;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    constexpr int calls = 12;
    for (int i = 0; i < calls; ++i) {
        start_blocking_task(
            lane,
            [&, i]() -> Reply {
                most = std::max(most.load(), ++running);
                std::this_thread::sleep_for(std::chrono::milliseconds((calls - i) % 4));
                --running;
                if (i == 5) throw std::runtime_error("five");
                return Reply{true, std::to_string(i)};
            },
            answers.responder());
        // Now and then the thread has gone idle and ended before the next job.
        if (i % 5 == 4) std::this_thread::sleep_for(40ms);
    }
    ASSERT_TRUE(answers.wait_for(calls));
    EXPECT_EQ(most.load(), 1);
    for (int i = 0; i < calls; ++i) {
        if (i == 5) EXPECT_TRUE(answers.replies[i].body.ends_with(R"( panicked with message "five")")) << answers.replies[i].body;
        else EXPECT_EQ(answers.replies[i].body, std::to_string(i));
    }
}

TEST(BlockingTasks, QueuedJobsRunWhenThreadsAreAtTheirLimitAndIdleThreadsEnd) {
    BlockingPool pool({.max_threads = 2, .max_waiting = 100, .idle_timeout = 50ms});
    Answers answers;
    for (int i = 0; i < 20; ++i)
        start_blocking_task(
            pool, [i] { std::this_thread::sleep_for(1ms); return Reply{true, std::to_string(i)}; }, answers.responder());
    ASSERT_TRUE(answers.wait_for(20));
    EXPECT_LE(pool.thread_count(), 2u);
    for (int tries = 0; pool.thread_count() > 0 && tries < 400; ++tries) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(pool.thread_count(), 0u);
    // And a later call starts a thread again.
    start_blocking_task(pool, [] { return Reply{true, "again"}; }, answers.responder());
    ASSERT_TRUE(answers.wait_for(21));
    EXPECT_EQ(answers.replies[20].body, "again");
}

} // namespace
TEST(BlockingTasks, SettlingWaitsForTheRunningAndTheQueuedJobsWithinItsBound) {
    // What the window's close relies on: a save still queued on the lane
    // lands before the program ends, and a job that never ends cannot hold
    // the exit past the bound.
    BlockingPool lane({.max_threads = 1, .max_waiting = 100, .idle_timeout = 10s});
    EXPECT_TRUE(lane.settle(0ms)) << "an unused pool is at rest";
    Gate gate;
    Answers answers;
    std::atomic<bool> second_ran{false};
    start_blocking_task(lane, [&] { return Reply{gate.wait(), "first"}; }, answers.responder());
    start_blocking_task(
        lane, [&] { second_ran = true; return Reply{true, "second"}; }, answers.responder());
    EXPECT_FALSE(lane.settle(100ms)) << "the first job is still running";
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        gate.open();
    });
    EXPECT_TRUE(lane.settle(10s));
    EXPECT_TRUE(second_ran.load()) << "the queued job ran before the pool came to rest";
    opener.join();
}

TEST(BlockingTasks, SettlingWithoutABoundWaitsForEveryJobHoweverLongItTakes) {
    // The window's close once web calls are cut and dialogs closed: a save
    // that is slow (here one held until well after the others) and every
    // job queued behind it run to their end before the wait returns.
    BlockingPool lane({.max_threads = 1, .max_waiting = 100, .idle_timeout = 10s});
    lane.settle(); // an unused pool is at rest at once
    Gate slow_save;
    Answers answers;
    start_blocking_task(lane, [&] { return Reply{slow_save.wait(), "slow"}; }, answers.responder());
    constexpr int behind = 4;
    for (int i = 0; i < behind; ++i)
        start_blocking_task(
            lane, [] { std::this_thread::sleep_for(20ms); return Reply{true, "save"}; }, answers.responder());
    std::thread opener([&] {
        std::this_thread::sleep_for(400ms);
        slow_save.open();
    });
    lane.settle();
    {
        std::lock_guard lock(answers.mutex);
        EXPECT_EQ(answers.replies.size(), std::size_t(1 + behind)) << "every queued job ran before the pool came to rest";
    }
    opener.join();
}

} // namespace vr
