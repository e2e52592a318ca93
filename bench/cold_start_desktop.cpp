// Cold start of the desktop program to the open project hub and to the globe's
// first frame: the real window (under a virtual display) with the real command
// dispatcher, a fresh process each run. The parent runs itself once per run
// with "--once"; the child prints, on its last line, the milliseconds from its
// main() to each of the page's start-up marks (CesiumJS runs before the
// interface's module; the hub opens last, when the studio can be used), and
// the parent prints the medians.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/json.hpp"

#include "app/command_message.hpp"
#include "app/run.hpp"
#include "page_answer.hpp"
#include "shell/desktop_shell.hpp"

namespace {

// Waits in the page for the hub and the globe's first frame, then answers the
// page's clock and marks.
constexpr const char* kWaitForGlobe = R"JS(
await new Promise((resolve, reject) => {
  const done = () => ['vistaroam:globe-first-frame', 'vistaroam:hub-open'].every((name) => performance.getEntriesByName(name).length > 0);
  if (done()) return resolve();
  const observer = new PerformanceObserver(() => {
    if (!done()) return;
    observer.disconnect();
    resolve();
  });
  observer.observe({ type: 'mark', buffered: true });
  setTimeout(() => reject(new Error('no hub or no globe frame within 60 s')), 60000);
});
if (!document.querySelector('#projectHubModal.open')) throw new Error('the project hub is not open');
// The page's own start-up marks, and the first paints where the engine reports them.
const marks = Object.fromEntries([...performance.getEntriesByType('mark'), ...performance.getEntriesByType('paint')].map((m) => [m.name, m.startTime]));
const navigation = performance.getEntriesByType('navigation')[0];
return JSON.stringify({ now: performance.now(), marks, responseEnd: navigation ? navigation.responseEnd : 0 });
)JS";

struct Once {
    gint64 main_us = 0;
    GtkWindow* window = nullptr;
    bool started = false;
    int status = 1;
};

void on_globe(GObject* view, GAsyncResult* res, gpointer data) {
    Once& once = *static_cast<Once*>(data);
    const double answered_ms = (g_get_monotonic_time() - once.main_us) / 1000.0;
    if (const auto answer = page_answer(view, res, "cold start")) {
        const auto& page = *answer;
        // The page's clock starts at navigation; place it on the process clock.
        const double page_origin_ms = answered_ms - page["now"].get<double>();
        nlohmann::json out;
        out["navigationStartMs"] = page_origin_ms;
        if (page["responseEnd"].is_number()) out["documentMs"] = page_origin_ms + page["responseEnd"].get<double>();
        for (const auto& [name, at] : page["marks"].items())
            if (at.is_number()) out[name] = page_origin_ms + at.get<double>();
        out["hubOpenMs"] = out.value("vistaroam:hub-open", answered_ms);
        out["globeFirstFrameMs"] = out.value("vistaroam:globe-first-frame", answered_ms);
        std::printf("%s\n", out.dump().c_str());
        once.status = 0;
    }
    gtk_window_close(once.window);
}

int run_once() {
    Once once;
    once.main_us = g_get_monotonic_time();
    vr::ShellHooks hooks;
    hooks.on_page_loaded = [&once](void* window, void* web_view) {
        if (once.started) return;
        once.started = true;
        once.window = GTK_WINDOW(window);
        webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(web_view), kWaitForGlobe, -1, nullptr, nullptr,
                                                       nullptr, nullptr, on_globe, &once);
    };
    vr::run_with(vr::StartUp{vr::bundled_file_table(), vr::bundled_icon_png(), [&](vr::AppContext context) {
                                 return vr::run_desktop_shell(std::move(context), &vr::dispatch, hooks);
                             }});
    return once.status;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--once") return run_once();
    const int runs = std::getenv("VR_BENCH_RUNS") ? std::atoi(std::getenv("VR_BENCH_RUNS")) : 5;
    std::map<std::string, std::vector<double>> figures;
    const std::string command = std::string("\"") + argv[0] + "\" --once 2>/dev/null";
    for (int i = 0; i <= runs; ++i) { // the first run warms the system's caches
        FILE* child = popen(command.c_str(), "r");
        if (!child) return 2;
        std::string last;
        char line[4096];
        while (std::fgets(line, sizeof line, child)) last = line;
        if (pclose(child) != 0) {
            std::cerr << "a run failed\n";
            return 1;
        }
        if (i == 0) continue;
        const auto run = nlohmann::json::parse(last, nullptr, false);
        if (!run.is_object()) {
            std::cerr << "a run printed no figures\n";
            return 1;
        }
        for (const auto& [name, at] : run.items()) figures[name].push_back(at.get<double>());
    }
    nlohmann::json out;
    // The hub opens last, when the studio can be used: no later than the
    // globe's first frame was when the hub opened before CesiumJS loaded.
    constexpr double kGlobeGoalMs = 2930;
    constexpr double kHubGoalMs = kGlobeGoalMs;
    out["benchmark"] = "cold start to the project hub and the globe (desktop shell, from main)";
    out["runs"] = runs;
    for (const auto& [name, values] : figures) out["medianMs"][name] = std::lround(median(values));
    out["hubGoalMs"] = kHubGoalMs;
    out["globeGoalMs"] = kGlobeGoalMs;
    out["withinGoal"] =
        median(figures["hubOpenMs"]) <= kHubGoalMs && median(figures["globeFirstFrameMs"]) <= kGlobeGoalMs;
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
