// Answers that other threads send to the web view: a command's reply, a
// message's result. They reach it on the window's thread, and only while the
// window's main loop runs. From the window's destruction on, an answer is
// dropped wherever it arrives: its own data is freed and the web view is not
// touched, since the main thread no longer runs (or owns) the main context
// and an answer could otherwise run on the thread that sent it.
#pragma once

#include <functional>

namespace vr {

// Runs `answer` on the window's thread while the main loop runs; drops it
// (destroys it unrun) once the window has closed. Any thread.
void answer_on_window_thread(std::function<void()> answer);

// The window is going away: every answer from now on is dropped. Called on
// the window's thread from inside its main loop, so that none can be running
// elsewhere at that moment.
void close_window_answers();

} // namespace vr
