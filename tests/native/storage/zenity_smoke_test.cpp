// The real zenity save dialog on a virtual display, answered by xdotool the
// way a user would: select the proposed name, type a path, press Return.
#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

#include "platform/process.hpp"
#include "scratch.hpp"
#include "storage/commands.hpp"

namespace fs = std::filesystem;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;

namespace {

// Passes the program name as the shell's $0, so `command -v` sees it unquoted and unexpanded, and
// success means it is on PATH.
bool on_path(const std::string& program) {
    return vr::platform::run_capture({"sh", "-c", "command -v \"$0\" >/dev/null", program}).run.exit.success();
}

// Runs inside the virtual display.
void answer_and_check_save_dialog() {
    ScratchDir home;
    ScopedEnv homeEnv("HOME", home.path().string());
    ScopedEnv picker("VISTAROAM_PICKER", std::nullopt);
    fs::path typed = home / "typed name";
    // Waits up to 30 seconds for the dialog window and exits 3 if none appears. After a short
    // pause it uses ctrl+a to select the proposed name so the typed path replaces it.
    std::string script =
        "w=$(timeout 30 xdotool search --sync --name 'Save Vistaroam Project As' | head -1)\n"
        "[ -n \"$w\" ] || exit 3\n"
        "sleep 0.5\n"
        "xdotool windowfocus --sync \"$w\" && xdotool key --clearmodifiers ctrl+a &&"
        " xdotool type --delay 5 \"$0\" && xdotool key Return\n";
    vr::platform::RunResult answerer;
    // Runs alongside the picker, because `pick_project_save_path` blocks until the dialog is
    // answered. The typed path travels as $0, which keeps its space intact.
    std::thread user([&] { answerer = vr::platform::run_capture({"sh", "-c", script, typed.string()}); });
    auto answer = vr::storage::pick_project_save_path("Alps");
    user.join();
    ASSERT_TRUE(answerer.run.exit.success()) << answerer.run.err;
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The typed name has no extension, so ".skyloom" is expected to be appended.
    EXPECT_EQ(answer.value(), typed.string() + ".skyloom");
    EXPECT_TRUE(fs::is_directory(home / "Documents/Vistaroam/Projects"));
}

} // namespace

TEST(ZenitySmoke, SaveDialogAnsweredUnderXvfb) {
    // Set only in the child run below, which is already on the virtual display.
    if (std::getenv("VR_ZENITY_SMOKE_INNER")) {
        answer_and_check_save_dialog();
        return;
    }
    for (const char* tool : {"xvfb-run", "zenity", "xdotool"})
        if (!on_path(tool)) GTEST_SKIP() << tool << " is not installed; the real dialog is not tried";
    // Re-runs this same test binary under xvfb-run, filtered to this suite.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    // Bounded: a dialog nobody answers ends with its display.
    auto run = vr::platform::run_capture({"timeout", "-k", "10", "120", "xvfb-run", "-a", self,
                                          "--gtest_filter=ZenitySmoke.*"},
                                         {},
                                         {{"VR_ZENITY_SMOKE_INNER", "1"}, {"VISTAROAM_PICKER", std::nullopt}});
    ASSERT_TRUE(run.started) << run.startError;
    EXPECT_TRUE(run.run.exit.success()) << run.run.out << run.run.err;
    // Requires exactly one reported pass, so a skipped or unmatched inner run does not count as
    // success.
    EXPECT_NE(run.run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.run.out;
}
