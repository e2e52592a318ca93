#include "shell/window_answers.hpp"

#include <gtk/gtk.h>

#include <atomic>
#include <memory>
#include <utility>

namespace vr {

namespace {

// Set on the window's thread while it owns the main context; read by
// whichever thread runs an answer (the window's while the loop runs, else
// the sender's: g_main_context_invoke runs the function at once on a thread
// that can take the free context).
std::atomic<bool> g_window_closed{false};

gboolean run_answer(gpointer data) {
    std::unique_ptr<std::function<void()>> answer(static_cast<std::function<void()>*>(data));
    if (!g_window_closed.load()) (*answer)();
    return G_SOURCE_REMOVE;
}

} // namespace

void answer_on_window_thread(std::function<void()> answer) {
    g_main_context_invoke(nullptr, &run_answer, new std::function<void()>(std::move(answer)));
}

void close_window_answers() { g_window_closed.store(true); }

} // namespace vr
