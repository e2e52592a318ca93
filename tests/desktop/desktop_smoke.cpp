// Desktop smoke test: the real window under a virtual display. Each test
// starts this program again as a child ("--phase" or "--close-phase") that
// goes through the real start-up with the desktop shell, waits for the start
// page, drives the page through JavaScript (page_checks.js, close_checks.js)
// and prints what it saw as one line "RESULT {...}". The dispatcher is the
// echo dispatcher for "echo_*" names and the product's command core for
// every other name.
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/json.hpp"

#include "app/command_message.hpp"
#include "app/run.hpp"
#include "carrier/call_body.hpp"
#include "loopback_listener.hpp"
#include "process_probe.hpp"
#include "shell/desktop_shell.hpp"
#include "testhost/echo_dispatch.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- child: one run of the window --------------------------------------

struct Phase {
    std::string local_path;
    std::string screenshot;
    nlohmann::json result;
    GtkWindow* window = nullptr;
    gint64 start_ms = g_get_monotonic_time() / 1000;
};

// Prints what the page and the window showed, then closes the window.
void report_and_close(const nlohmann::json& result, GtkWindow* window) {
    std::cout << "RESULT " << result.dump() << std::endl;
    gtk_window_close(window);
}

void finish(Phase& phase) { report_and_close(phase.result, phase.window); }

void on_snapshot(GObject* view, GAsyncResult* res, gpointer data) {
    Phase& phase = *static_cast<Phase*>(data);
    if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), res, nullptr)) {
        cairo_surface_write_to_png(surface, phase.screenshot.c_str());
        cairo_surface_destroy(surface);
    }
    finish(phase);
}

void measure_window(Phase& phase) {
    gint w = 0, h = 0;
    gtk_window_get_size(phase.window, &w, &h);
    GdkPixbuf* icon = gtk_window_get_icon(phase.window);
    GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(phase.window));
    phase.result["window"] = {
        {"title", gtk_window_get_title(phase.window)},
        {"width", w},
        {"height", h},
        // Frameless: no title bar shown, the decorations (resize edges,
        // shadow) drawn by GTK on the client side.
        {"titleBarShown", gtk_widget_get_visible(gtk_window_get_titlebar(phase.window)) != FALSE},
        {"clientDecorated", gtk_style_context_has_class(style, "csd") || gtk_style_context_has_class(style, "solid-csd")},
        {"resizable", gtk_window_get_resizable(phase.window) != FALSE},
        {"iconWidth", icon ? gdk_pixbuf_get_width(icon) : 0},
        {"iconHeight", icon ? gdk_pixbuf_get_height(icon) : 0},
    };
}

// The text a page script answered, or nothing with "scriptError" noted in
// `result`.
std::optional<std::string> script_answer(GObject* view, GAsyncResult* res, nlohmann::json& result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
    if (!value) {
        result["scriptError"] = error ? error->message : "unknown";
        if (error) g_error_free(error);
        return std::nullopt;
    }
    char* text = jsc_value_to_string(value);
    std::string answer = text;
    g_free(text);
    g_object_unref(value);
    return answer;
}

void on_checks_done(GObject* view, GAsyncResult* res, gpointer data) {
    Phase& phase = *static_cast<Phase*>(data);
    const auto answer = script_answer(view, res, phase.result);
    std::cerr << "page checks done after " << g_get_monotonic_time() / 1000 - phase.start_ms << " ms" << std::endl;
    if (answer) phase.result["page"] = nlohmann::json::parse(*answer, nullptr, false);
    measure_window(phase);
    // Shrinking below the minimum stops at the minimum.
    gtk_window_resize(phase.window, 600, 400);
    g_timeout_add(400, [](gpointer p) {
        Phase& ph = *static_cast<Phase*>(p);
        gint w = 0, h = 0;
        gtk_window_get_size(ph.window, &w, &h);
        ph.result["window"]["shrunkWidth"] = w;
        ph.result["window"]["shrunkHeight"] = h;

        if (ph.screenshot.empty()) {
            finish(ph);
        } else {
            webkit_web_view_get_snapshot(WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(ph.window))),
                                         WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                         on_snapshot, p);
        }
        return G_SOURCE_REMOVE;
    }, &phase);
}

// Runs one of this folder's page scripts in the page, with string arguments.
void call_page_script(void* web_view, const std::string& file, const std::map<std::string, std::string>& arguments,
                      GAsyncReadyCallback done, gpointer data) {
    const std::string script = read_file(fs::path(VR_SOURCE_DIR) / "tests/desktop" / file);
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    for (const auto& [name, value] : arguments) g_variant_dict_insert(&args, name.c_str(), "s", value.c_str());
    webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(web_view), script.c_str(), -1,
                                                   g_variant_dict_end(&args), nullptr, nullptr, nullptr, done, data);
}

// The real start-up and shell, with the echo commands beside the product's,
// until the window closes. `start` drives the start page once it has first
// loaded; the exit code is 3 when it never did. With `printAnswers`, the
// answer of each of the product's commands is also printed as a line
// "ANSWER {name, ok, body}" as it leaves the core: once the window has
// closed, the page no longer receives it.
int run_shell(std::function<void(GtkWindow* window, void* web_view)> start, bool printAnswers = false) {
    static std::mutex printing;
    bool started = false;
    vr::ShellHooks hooks;
    hooks.on_page_loaded = [&](void* window, void* web_view) {
        if (started) return;
        started = true;
        start(GTK_WINDOW(window), web_view);
    };
    vr::Dispatcher dispatcher = [printAnswers](vr::CommandMessage message, vr::Responder respond) {
        if (message.name.rfind("echo_", 0) == 0) return vr::echo_dispatch(std::move(message), std::move(respond));
        if (!printAnswers) return vr::dispatch(std::move(message), std::move(respond));
        std::string name = message.name;
        return vr::dispatch(std::move(message), [name, respond = std::move(respond)](vr::Reply reply) {
            {
                std::lock_guard lock(printing);
                std::cout << "ANSWER " << nlohmann::json{{"name", name}, {"ok", reply.ok}, {"body", reply.body}}.dump()
                          << std::endl;
            }
            respond(std::move(reply));
        });
    };
    vr::run_with(vr::StartUp{vr::bundled_file_table(), vr::bundled_icon_png(), [&](vr::AppContext context) {
                                 return vr::run_desktop_shell(std::move(context), dispatcher, hooks);
                             }});
    return started ? 0 : 3;
}

int run_phase(Phase& phase) {
    return run_shell([&phase](GtkWindow* window, void* web_view) {
        phase.window = window;
        std::cerr << "page loaded after " << g_get_monotonic_time() / 1000 - phase.start_ms << " ms" << std::endl;
        call_page_script(web_view, "page_checks.js", {{"localPath", phase.local_path}}, on_checks_done, &phase);
    });
}

// ---- child: a call's body under a cap on the address space -------------

struct BodyPhase {
    std::string megabytes;       // the body the page sends
    std::uint64_t room_bytes = 0; // address space left above what the window has mapped
    nlohmann::json result;
    GtkWindow* window = nullptr;
};

// The address space this process has mapped.
std::uint64_t mapped_bytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

void on_body_script_done(GObject* view, GAsyncResult* res, gpointer data) {
    BodyPhase& phase = *static_cast<BodyPhase*>(data);
    if (auto answer = script_answer(view, res, phase.result))
        phase.result["page"] = nlohmann::json::parse(*answer, nullptr, false);
    report_and_close(phase.result, phase.window);
}

// The cap is set once the page has loaded, on this process alone: the web
// view's own processes are already running without it.
int run_body_phase(BodyPhase& phase) {
    return run_shell([&phase](GtkWindow* window, void* web_view) {
        phase.window = window;
        const std::uint64_t cap = mapped_bytes() + phase.room_bytes;
        const rlimit limit{cap, cap};
        phase.result["capped"] = setrlimit(RLIMIT_AS, &limit) == 0;
        call_page_script(web_view, "body_checks.js", {{"megabytes", phase.megabytes}}, on_body_script_done, &phase);
    });
}

// ---- child: closing the window while a search holds the command lane ----

struct ClosePhase {
    std::string project_path;   // where the page saves its project
    std::string arrived_marker; // made by the parent's silent service once the search has arrived
    nlohmann::json result;
    GtkWindow* window = nullptr;
    int polls = 0;
};

// Closes the window once the search has reached the service (20 s at most).
gboolean close_once_the_search_has_arrived(gpointer data) {
    ClosePhase& phase = *static_cast<ClosePhase*>(data);
    const bool arrived = fs::exists(phase.arrived_marker);
    if (!arrived && ++phase.polls < 400) return G_SOURCE_CONTINUE;
    phase.result["searchArrived"] = arrived;
    phase.result["savedBeforeClose"] = fs::exists(phase.project_path);
    phase.result["closedAtUs"] = g_get_monotonic_time();
    report_and_close(phase.result, phase.window);
    return G_SOURCE_REMOVE;
}

void on_close_script_done(GObject* view, GAsyncResult* res, gpointer data) {
    ClosePhase& phase = *static_cast<ClosePhase*>(data);
    if (auto answer = script_answer(view, res, phase.result)) phase.result["page"] = *answer;
    g_timeout_add(50, close_once_the_search_has_arrived, &phase);
}

int run_close_phase(ClosePhase& phase) {
    return run_shell([&phase](GtkWindow* window, void* web_view) {
        phase.window = window;
        call_page_script(web_view, "close_checks.js", {{"projectPath", phase.project_path}}, on_close_script_done,
                         &phase);
    });
}

// ---- child: closing the window while a save or a dialog holds the lane --

// The page sends `calls` (close_calls.js); the window closes once the
// marker shows that the lane is held (the save's rename, the dialog's
// program), as the search's close phase does.
int run_held_close_phase(ClosePhase& phase, const std::string& calls) {
    return run_shell(
        [&phase, calls](GtkWindow* window, void* web_view) {
            phase.window = window;
            call_page_script(web_view, "close_calls.js", {{"calls", calls}}, on_close_script_done, &phase);
        },
        true);
}

// ---- parent: the tests ---------------------------------------------------

struct ChildRun {
    int status = -1;
    nlohmann::json result;
    std::string output;
    gint64 ended_at_us = 0; // on the clock of g_get_monotonic_time, as the child's marks
};

using Variables = std::map<std::string, std::string>;

// The environment of this process with `variables` set.
std::vector<std::string> environment_with(const Variables& variables) {
    std::vector<std::string> out;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!variables.count(text.substr(0, text.find('=')))) out.push_back(text);
    }
    for (const auto& [name, value] : variables) out.push_back(name + "=" + value);
    return out;
}

// Runs this program as a child with `args` and waits for it (90 s at most).
// The globe's map services point at a loopback port where nothing listens,
// so the window never reaches outside the machine; `endpoints` adds others.
ChildRun run_child(const fs::path& data_home, std::vector<std::string> args, const nlohmann::json& endpoints = {},
                   Variables variables = {}) {
    const fs::path out_path = data_home / "child-output.txt";
    args.insert(args.begin(), "/proc/self/exe");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    nlohmann::json services = endpoints.is_object() ? endpoints : nlohmann::json::object();
    for (const char* name : {"arcgisOnline", "arcgisElevation", "cesiumIonApi", "cesiumIonAssets", "geovisEarthTiles",
                             "geovisEarthLabelTiles", "gaodeTiles", "maptiler", "openStreetMap"})
        services[name] = "http://127.0.0.1:9";
    variables["XDG_DATA_HOME"] = data_home.string();
    variables["VISTAROAM_ENDPOINTS"] = services.dump();
    std::vector<std::string> environment = environment_with(variables);
    std::vector<char*> envp;
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ChildRun run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.ended_at_us = g_get_monotonic_time();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = read_file(out_path);
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("RESULT ", 0) == 0) run.result = nlohmann::json::parse(line.substr(7), nullptr, false);
    }
    return run;
}

ChildRun run_page_checks(const fs::path& data_home, const fs::path& local_file, const std::string& screenshot = "") {
    std::vector<std::string> args = {"--phase", local_file.string()};
    if (!screenshot.empty()) args.push_back(screenshot);
    return run_child(data_home, std::move(args));
}

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vistaroam-desktop-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        local_ = home_ / "local file ü.txt";
        std::ofstream(local_) << "0123456789";
    }
    void TearDown() override { fs::remove_all(home_); }

    fs::path home_;
    fs::path local_;
};

// One start checks the page, the channel and the window; a second start of
// the same user finds what the first stored in local storage.
TEST_F(DesktopWindow, ServesTheInterfaceAnswersTheChannelAndKeepsLocalStorage) {
    const char* shot = std::getenv("VR_DESKTOP_SCREENSHOT");
    const ChildRun run = run_page_checks(home_, local_, shot ? shot : "");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto& r = run.result;
    ASSERT_TRUE(r.contains("page")) << run.output;
    const auto& page = r["page"];

    EXPECT_EQ(page["protocol"], "vistaroam:");
    EXPECT_EQ(page["href"], "vistaroam://app/index.html");
    EXPECT_EQ(page["title"], "Vistaroam");

    EXPECT_NE(page["notFound"]["status"], 200);
    EXPECT_EQ(page["notFound"]["text"], "Command no_such_command not found");
    EXPECT_NE(page["rejection"]["status"], 200);
    EXPECT_TRUE(page["rejection"]["exact"].get<bool>()) << page["rejection"]["text"];
    EXPECT_EQ(page["echoJson"], nlohmann::json::parse(R"({"a":[1,2,{"b":"ü"}],"n":null})"));

    EXPECT_EQ(page["raw"]["status"], 200);
    EXPECT_EQ(page["raw"]["value"]["size"], 8 * 1024 * 1024);
    EXPECT_EQ(page["raw"]["value"]["sha256"], page["rawExpected"]);
    EXPECT_EQ(page["raw"]["value"]["headers"],
              nlohmann::json::parse(R"({"frames-dir":"%2Ftmp%2Fframes%20%C3%BC","frame-index":"42","x-echo-tag":"Tag-1"})"));

    EXPECT_EQ(page["message"], nlohmann::json::parse(R"({"ok":true,"value":{"x":"ü","list":[1,2,3]}})"));
    EXPECT_EQ(page["messageError"]["ok"], false);
    EXPECT_EQ(page["messageError"]["error"], "Bad \"quote\"\nsecond line, ü, 中文 \\ end");
    EXPECT_EQ(page["messageNotFound"],
              nlohmann::json::parse(R"({"ok":false,"error":"Command no_such_command not found"})"));

    EXPECT_EQ(page["isResizable"], true);
    EXPECT_NE(page["refusedOp"]["status"], 200);
    EXPECT_EQ(page["refusedOp"]["text"], "Command window.setTitle not found");

    EXPECT_EQ(page["localRange"]["status"], 206);
    EXPECT_EQ(page["localRange"]["text"], "2345");
    EXPECT_EQ(page["localRange"]["contentRange"], "bytes 2-5/10");
    EXPECT_EQ(page["blobWorker"], 42);
    EXPECT_EQ(page["webgl"], true);
    EXPECT_EQ(page["afterNavigation"], "vistaroam://app/index.html");

    const auto& window = r["window"];
    EXPECT_EQ(window["title"], "Vistaroam");
    EXPECT_EQ(window["width"], 1440);
    EXPECT_EQ(window["height"], 920);
    EXPECT_EQ(window["titleBarShown"], false);
    EXPECT_EQ(window["clientDecorated"], true);
    EXPECT_EQ(window["resizable"], true);
    EXPECT_EQ(window["iconWidth"], 512);
    EXPECT_EQ(window["iconHeight"], 512);
    EXPECT_GE(window["shrunkWidth"].get<int>(), 1180);
    EXPECT_GE(window["shrunkHeight"].get<int>(), 760);

    EXPECT_TRUE(page["storedBefore"].is_null());
    const ChildRun again = run_page_checks(home_, local_);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.result["page"]["storedBefore"], "kept");
}

// A body the window has no memory for is refused with its text, and the
// window answers the next call. 129 MiB sent with 540 MiB of room: the web
// view's own copies of the body fit, but not the buffer's growth past
// 128 MiB besides them (the 128 MiB it holds and the 256 MiB it grows to).
// Measured here: from 400 to 680 MiB of room the read runs out of memory;
// below that the web view itself does, above it the call goes through.
TEST_F(DesktopWindow, ABodyThereIsNoMemoryForIsRefusedAndTheWindowGoesOn) {
    const ChildRun run = run_child(home_, {"--body-phase", "129", std::to_string(std::uint64_t(540) << 20)});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto& r = run.result;
    ASSERT_TRUE(r.contains("page")) << run.output;
    EXPECT_EQ(r["capped"], true);
    EXPECT_EQ(r["page"]["raw"]["status"], vr::kCallBodyOutOfMemoryStatus) << r["page"]["raw"]["text"];
    EXPECT_EQ(r["page"]["raw"]["text"], vr::kCallBodyOutOfMemory);
    EXPECT_EQ(r["page"]["next"]["status"], 200);
    EXPECT_EQ(r["page"]["next"]["text"], R"({"after":true})");
}

// The window closes while an audio search waits on a library that never
// answers, with a save queued behind the search on the command lane: the
// search is cut short, the save lands, and the program ends by itself long
// before the search's own time limit (45 s to the reply) would have run out.
TEST_F(DesktopWindow, ClosingDuringASilentSearchLandsTheSaveQueuedBehindIt) {
    const fs::path arrived = home_ / "search-arrived";
    const fs::path project = home_ / "closing ü.skyloom";
    vr::test::SilentService library(arrived);
    const ChildRun run = run_child(home_, {"--close-phase", project.string(), arrived.string()},
                                   {{"openverseApi", library.url()}}, {{"HOME", home_.string()}});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto& r = run.result;
    ASSERT_TRUE(r.contains("closedAtUs")) << run.output;
    EXPECT_EQ(r["page"], "handed on") << run.output;
    EXPECT_TRUE(r["searchArrived"].get<bool>()) << "the search never reached the library";
    EXPECT_EQ(library.first_request_line().rfind("GET /v1/audio/?q=rain", 0), 0u) << library.first_request_line();
    EXPECT_FALSE(r["savedBeforeClose"].get<bool>()) << "the save did not wait behind the search";

    const nlohmann::json saved = nlohmann::json::parse(read_file(project), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "no project file landed";
    EXPECT_EQ(saved["marker"], "saved behind the search");

    const double close_to_exit_s = double(run.ended_at_us - r["closedAtUs"].get<gint64>()) / 1e6;
    std::cerr << "the program ended " << close_to_exit_s << " s after the window closed" << std::endl;
    EXPECT_LT(close_to_exit_s, 15.0) << "the exit waited for the search's own time limit";
}

// What each product command answered, by name (the last answer of a name),
// from the "ANSWER" lines of a held close phase.
std::map<std::string, nlohmann::json> printed_answers(const std::string& output) {
    std::map<std::string, nlohmann::json> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("ANSWER ", 0) != 0) continue;
        const auto answer = nlohmann::json::parse(line.substr(7), nullptr, false);
        if (answer.is_object()) answers[answer.value("name", "")] = answer;
    }
    return answers;
}

nlohmann::json save_call(const fs::path& project, const std::string& marker) {
    const nlohmann::json document = {{"name", "closing"}, {"marker", marker}};
    return nlohmann::json::array(
        {"save_project_file", {{"request", {{"path", project.string()}, {"name", "closing"}, {"document", document}}}}});
}

double seconds_from_close_to_exit(const ChildRun& run) {
    return double(run.ended_at_us - run.result["closedAtUs"].get<gint64>()) / 1e6;
}

// The window closes while a save is still writing: here its file's rename is
// held for 25 s, longer than a large project takes to save on this machine.
// The program waits for it, the file holds the new document, and the
// program then ends by itself.
TEST_F(DesktopWindow, ClosingDuringASlowSaveWaitsUntilTheSaveHasLanded) {
    const fs::path project = home_ / "slow save ü.skyloom";
    const fs::path held = home_ / "rename-held";
    const nlohmann::json calls = nlohmann::json::array({save_call(project, "the last save")});
    const ChildRun run = run_child(home_, {"--held-close-phase", project.string(), held.string(), calls.dump()}, {},
                                   {{"HOME", home_.string()},
                                    {"LD_PRELOAD", VR_HOLD_RENAME_SHIM},
                                    {"VR_TEST_HOLD_RENAME_TO", project.string()},
                                    {"VR_TEST_HOLD_RENAME_SECONDS", "25"},
                                    {"VR_TEST_HOLD_RENAME_MARKER", held.string()}});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto& r = run.result;
    ASSERT_TRUE(r.contains("closedAtUs")) << run.output;
    EXPECT_EQ(r["page"], "handed on") << run.output;
    EXPECT_TRUE(r["searchArrived"].get<bool>()) << "the save never reached its rename before the close";
    EXPECT_FALSE(r["savedBeforeClose"].get<bool>()) << "the save was not held past the close";

    const nlohmann::json saved = nlohmann::json::parse(read_file(project), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "the program ended before the save landed";
    EXPECT_EQ(saved["marker"], "the last save");
    const auto answers = printed_answers(run.output);
    ASSERT_TRUE(answers.count("save_project_file")) << run.output;
    EXPECT_TRUE(answers.at("save_project_file")["ok"].get<bool>()) << answers.at("save_project_file");

    const double close_to_exit_s = seconds_from_close_to_exit(run);
    std::cerr << "the program ended " << close_to_exit_s << " s after the window closed" << std::endl;
}

// The window closes while the save dialog is open, with a save queued behind
// it on the lane: the dialog and the program it started are ended, its
// command answers as if nothing was chosen, the save lands and the program
// ends promptly.
TEST_F(DesktopWindow, ClosingWithADialogOpenEndsItAndLandsTheSaveBehindIt) {
    const fs::path project = home_ / "behind the dialog ü.skyloom";
    const fs::path pids = home_ / "dialog-pids";
    const nlohmann::json calls =
        nlohmann::json::array({nlohmann::json::array({"pick_project_save_path", {{"name", "closing"}}}),
                               save_call(project, "saved behind the dialog")});
    const ChildRun run =
        run_child(home_, {"--held-close-phase", project.string(), pids.string(), calls.dump()}, {},
                  {{"HOME", home_.string()},
                   {"VISTAROAM_PICKER", std::string(VR_SOURCE_DIR) + "/tests/fixtures/storage/open-picker.sh"},
                   {"OPEN_PICKER_PIDS", pids.string()}});
    ASSERT_EQ(run.status, 0) << run.output;
    const auto& r = run.result;
    ASSERT_TRUE(r.contains("closedAtUs")) << run.output;
    EXPECT_EQ(r["page"], "handed on") << run.output;
    EXPECT_TRUE(r["searchArrived"].get<bool>()) << "the dialog never opened";
    EXPECT_FALSE(r["savedBeforeClose"].get<bool>()) << "the save did not wait behind the dialog";

    const auto [script, dialog] = vr::test::open_picker_pids(pids);
    ASSERT_GT(dialog, 0);
    EXPECT_TRUE(vr::test::process_gone(script)) << "the dialog's script is still running";
    EXPECT_TRUE(vr::test::process_gone(dialog)) << "the dialog is still open";
    const auto answers = printed_answers(run.output);
    ASSERT_TRUE(answers.count("pick_project_save_path")) << run.output;
    EXPECT_EQ(answers.at("pick_project_save_path"), (nlohmann::json{{"name", "pick_project_save_path"}, {"ok", true}, {"body", "null"}}));

    const nlohmann::json saved = nlohmann::json::parse(read_file(project), nullptr, false);
    ASSERT_TRUE(saved.is_object()) << "no project file landed";
    EXPECT_EQ(saved["marker"], "saved behind the dialog");

    const double close_to_exit_s = seconds_from_close_to_exit(run);
    std::cerr << "the program ended " << close_to_exit_s << " s after the window closed" << std::endl;
    EXPECT_LT(close_to_exit_s, 10.0) << "the exit waited for the open dialog";
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--body-phase") {
        BodyPhase phase;
        phase.megabytes = argv[2];
        phase.room_bytes = std::stoull(argv[3]);
        return run_body_phase(phase);
    }
    if (argc >= 3 && std::string(argv[1]) == "--phase") {
        Phase phase;
        phase.local_path = argv[2];
        if (argc >= 4) phase.screenshot = argv[3];
        return run_phase(phase);
    }
    if (argc >= 4 && std::string(argv[1]) == "--close-phase") {
        ClosePhase phase;
        phase.project_path = argv[2];
        phase.arrived_marker = argv[3];
        return run_close_phase(phase);
    }
    if (argc >= 5 && std::string(argv[1]) == "--held-close-phase") {
        ClosePhase phase;
        phase.project_path = argv[2];
        phase.arrived_marker = argv[3];
        return run_held_close_phase(phase, argv[4]);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
