// Channel benchmark on the desktop carrier: the real window (under a virtual
// display) with the echo dispatcher. The page first loads the interface, then
// moves to a page of the app origin that loads nothing, so that the channel
// is measured without the globe drawing next to it. Prints MB/s for 8 MB raw
// bodies and the median ms of a small JSON command on both channel paths.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/json.hpp"

#include "app/run.hpp"
#include "page_answer.hpp"
#include "shell/desktop_shell.hpp"
#include "testhost/echo_dispatch.hpp"

namespace {

struct Bench {
    std::string script;
    GtkWindow* window = nullptr;
    int loads = 0;
    int status = 1;
};

void on_done(GObject* view, GAsyncResult* res, gpointer data) {
    Bench& bench = *static_cast<Bench*>(data);
    if (const auto answer = page_answer(view, res, "benchmark")) {
        const auto& f = *answer;
        std::printf("desktop shell: raw 8 MB bodies %.0f MB/s\n", f["rawMBps"].get<double>());
        std::printf("desktop shell: small JSON command median %.3f ms (POST path)\n", f["jsonMedianMs"].get<double>());
        std::printf("desktop shell: small JSON command median %.3f ms (message path)\n",
                    f["messageMedianMs"].get<double>());
        bench.status = 0;
    }
    gtk_window_close(bench.window);
}

} // namespace

int main() {
    Bench bench;
    std::ifstream in(std::string(VR_SOURCE_DIR) + "/bench/channel_bench_page.js");
    std::ostringstream s;
    s << in.rdbuf();
    bench.script = s.str();

    vr::ShellHooks hooks;
    hooks.on_page_loaded = [&bench](void* window, void* web_view) {
        bench.window = GTK_WINDOW(window);
        auto* view = WEBKIT_WEB_VIEW(web_view);
        if (++bench.loads == 1) {
            webkit_web_view_load_uri(view, "vistaroam://app/bench-page");
            return;
        }
        if (bench.loads != 2) return;
        GVariantDict args;
        g_variant_dict_init(&args, nullptr);
        g_variant_dict_insert(&args, "token", "s", "");
        g_variant_dict_insert(&args, "carrier", "s", "desktop");
        webkit_web_view_call_async_javascript_function(view, bench.script.c_str(), -1, g_variant_dict_end(&args), nullptr,
                                                       nullptr, nullptr, on_done, &bench);
    };
    vr::run_with(vr::StartUp{vr::bundled_file_table(), vr::bundled_icon_png(), [&](vr::AppContext context) {
                                 return vr::run_desktop_shell(std::move(context), &vr::echo_dispatch, hooks);
                             }});
    return bench.status;
}
