// Answers sent from other threads reach the window's thread while its main
// loop runs, and none runs at all once the window has closed: not on the
// window's thread, and not on the sending thread either, which could
// otherwise take the main context the ended loop gave up and run the answer
// there, calling the web view off its thread.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "shell/window_answers.hpp"

namespace {

struct Seen {
    std::atomic<int> runs{0};
    std::atomic<bool> off_thread{false};
};

// An answer that notes where it ran; `freed` turns true when its data goes.
std::function<void()> answer(Seen& seen, std::thread::id window_thread, std::shared_ptr<std::atomic<bool>> freed) {
    struct Data {
        std::shared_ptr<std::atomic<bool>> freed;
        ~Data() { *freed = true; }
    };
    auto data = std::make_shared<Data>(Data{std::move(freed)});
    return [&seen, window_thread, data] {
        ++seen.runs;
        if (std::this_thread::get_id() != window_thread) seen.off_thread = true;
    };
}

// Runs `step` on this thread from inside a running main loop, then ends the
// loop.
void inside_the_loop(GMainLoop* loop, std::function<void()> step) {
    struct Run {
        GMainLoop* loop;
        std::function<void()> step;
    } run{loop, std::move(step)};
    g_idle_add(
        [](gpointer data) {
            auto* r = static_cast<Run*>(data);
            r->step();
            g_main_loop_quit(r->loop);
            return G_SOURCE_REMOVE;
        },
        &run);
    g_main_loop_run(loop);
}

// Sends an answer from a thread of its own and waits until it is sent.
void send_from_another_thread(std::function<void()> answer) {
    std::thread([&] { vr::answer_on_window_thread(std::move(answer)); }).join();
}

void run_pending() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

TEST(WindowAnswers, RunOnTheWindowsThreadWhileItsLoopRunsAndAreDroppedOnceItHasClosed) {
    const std::thread::id window_thread = std::this_thread::get_id();
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    Seen seen;

    // While the loop runs: an answer from another thread runs on this one.
    auto first_freed = std::make_shared<std::atomic<bool>>(false);
    inside_the_loop(loop, [&] { send_from_another_thread(answer(seen, window_thread, first_freed)); });
    run_pending();
    EXPECT_EQ(seen.runs, 1);
    EXPECT_FALSE(seen.off_thread);
    EXPECT_TRUE(*first_freed);

    // The window closes from inside the loop, with an answer still queued;
    // another comes after the loop has ended, when its sender could take
    // the free main context. Both are dropped with their data.
    auto queued_freed = std::make_shared<std::atomic<bool>>(false);
    inside_the_loop(loop, [&] {
        send_from_another_thread(answer(seen, window_thread, queued_freed));
        vr::close_window_answers();
    });
    auto late_freed = std::make_shared<std::atomic<bool>>(false);
    send_from_another_thread(answer(seen, window_thread, late_freed));
    run_pending();
    EXPECT_EQ(seen.runs, 1) << "an answer ran after the window closed";
    EXPECT_FALSE(seen.off_thread);
    EXPECT_TRUE(*queued_freed);
    EXPECT_TRUE(*late_freed);
    g_main_loop_unref(loop);
}

} // namespace
