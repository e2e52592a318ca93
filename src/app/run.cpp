/*
 * Starts the program: run_with builds the application context on its own pthread with an 8 MiB
 * stack, joins it, then decodes the bundled icon into that context and hands the context to the
 * shell runner. The thread and its caller share only a ContextJob on the caller's stack. The
 * caller reads the job only after the join. Every failure ends the process with exit code 101.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>


namespace vr {

namespace {

constexpr std::size_t kContextStack = 8u * 1024u * 1024u;

struct ContextJob {
    FileTable files;
    std::optional<AppContext> context; // set when the creation succeeded
};

void* context_thread_start(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    pthread_setname_np(pthread_self(), "create-context");
    try {
        job->context = build_app_context(std::move(job->files));
    } catch (...) {
        // An exception from building leaves the optional empty, so the joining thread learns of
        // the failure from the job.
        job->context.reset();
    }
    return nullptr;
}

AppContext create_context_on_thread(FileTable files) {
    ContextJob job{std::move(files), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    int rc = pthread_attr_setstacksize(&attr, kContextStack);
    pthread_t thread{};
    // The thread is created only if the stack size was accepted, so rc carries whichever call
    // failed into the fatal message.
    if (rc == 0) rc = pthread_create(&thread, &attr, &context_thread_start, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    // Joining before reading job means the thread has finished writing context.
    pthread_join(thread, nullptr);
    if (!job.context) {
        std::fputs("error: creating the application context failed on its thread\n", stderr);
        std::exit(101);
    }
    return std::move(*job.context);
}

} // namespace

void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

void run_with(const StartUp& start) {
    AppContext context = create_context_on_thread(start.files);
    auto icon = decode_png_icon(start.icon_png);
    if (!icon) fatal("failed to decode bundled window icon: " + icon.error());
    context.default_icon = std::move(icon.value());
    auto ran = start.run_shell(std::move(context));
    if (!ran) fatal("failed to run Vistaroam: " + ran.error());
}

} // namespace vr
