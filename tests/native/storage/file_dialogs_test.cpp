/*
 * Tests of the file dialogs, which run an external dialog program named by VISTAROAM_PICKER;
 * FakePicker sets its output, exit code and error text for each test and records each call's
 * arguments. The tests cover the argument list built from a FileDialogSpec, how output, exit code
 * and error text become Chosen, Nothing or Failed, the proposed names of project saves and
 * exports, the paths of a multi-file choice, and closing every dialog when the window closes.
 * After that close, no dialog is shown again until reopen_file_dialogs_for_tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_picker.hpp"
#include "process_probe.hpp"
#include "storage/commands.hpp"
#include "storage/file_dialogs.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using ::testing::Contains;
using ::testing::ElementsAre;
using vr::test::FakePicker;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;

TEST(ZenityArguments, SaveDialogCarriesTitleProposalFiltersAndOverwritePrompt) {
    // The spec's fields are mode, title, filters and initial path; the save mode adds --save and
    // --confirm-overwrite, the initial path becomes --filename with its apostrophe as is, and each
    // filter becomes "name | patterns".
    vr::platform::FileDialogSpec spec{vr::platform::DialogMode::Save, "Save Vistaroam Project As",
                                      {{"Vistaroam Project (*.skyloom)", {"*.skyloom"}}, {"All Files (*.*)", {"*"}}},
                                      "/home/o'neil/Documents/Vistaroam/Projects/Alps.skyloom"};
    EXPECT_THAT(vr::platform::zenity_arguments(spec),
                ElementsAre("--file-selection", "--title=Save Vistaroam Project As", "--save", "--confirm-overwrite",
                            "--filename=/home/o'neil/Documents/Vistaroam/Projects/Alps.skyloom",
                            "--file-filter=Vistaroam Project (*.skyloom) | *.skyloom",
                            "--file-filter=All Files (*.*) | *"));
    // OpenMany with no initial path asks for several files separated by newlines and drops the
    // save flags.
    spec.mode = vr::platform::DialogMode::OpenMany;
    spec.initialPath.clear();
    auto many = vr::platform::zenity_arguments(spec);
    EXPECT_THAT(many, Contains("--multiple"));
    EXPECT_THAT(many, Contains("--separator=\n"));
    EXPECT_THAT(many, ::testing::Not(Contains("--save")));
}

TEST(FileDialogs, ThreeOutcomesFromWhatTheDialogProgramDid) {
    struct Case {
        std::string out;
        int exit;
        std::string err;
        PickerOutcome::Kind kind;
        std::string text;
    };
    // Exit 0 with a nonblank line is Chosen, trimmed of spaces and the CR/LF, with error text
    // ignored; exit 0 with only white space is Nothing. Exit 1 stays Nothing with a Gtk-Message
    // line but becomes Failed with a display warning. Any other exit is Failed, with the trimmed
    // error text after the dialog's title, or "exit code N" when there is none.
    const Case cases[] = {
        {"/p/a.skyloom\n", 0, "", PickerOutcome::Kind::Chosen, "/p/a.skyloom"},
        {"  /p/b c.skyloom \r\n", 0, "Gtk-Message: noise", PickerOutcome::Kind::Chosen, "/p/b c.skyloom"},
        {"", 1, "", PickerOutcome::Kind::Nothing, ""},
        {"", 1, "Gtk-Message: GtkDialog mapped without a transient parent", PickerOutcome::Kind::Nothing, ""},
        {" \n", 0, "", PickerOutcome::Kind::Nothing, ""},
        {"", 1, "(zenity:1): Gtk-WARNING **: cannot open display: ", PickerOutcome::Kind::Failed,
         "Open Vistaroam Project dialog failed: (zenity:1): Gtk-WARNING **: cannot open display:"},
        {"", 5, "  timed out \n", PickerOutcome::Kind::Failed, "Open Vistaroam Project dialog failed: timed out"},
        {"", 255, "", PickerOutcome::Kind::Failed, "Open Vistaroam Project dialog failed: exit code 255"},
    };
    for (const auto& c : cases) {
        FakePicker picker(c.out, c.exit, c.err);
        auto outcome = run_single_file_dialog({vr::platform::DialogMode::Open, "Open Vistaroam Project", {}, {}});
        EXPECT_EQ(outcome.kind, c.kind) << c.out << "/" << c.exit;
        EXPECT_EQ(outcome.text, c.text) << c.out << "/" << c.exit;
    }
}

TEST(FileDialogs, AProgramThatCannotStartIsReported) {
    // A program that cannot start is Failed with the system's error text, not taken as a cancel.
    ScopedEnv picker("VISTAROAM_PICKER", "/nonexistent/picker");
    auto outcome = run_open_file_dialog({"Open Vistaroam Project", {{"Vistaroam Project (*.skyloom)", {"*.skyloom"}}}});
    EXPECT_EQ(outcome.kind, PickerOutcome::Kind::Failed);
    EXPECT_EQ(outcome.text, "Failed to open system picker: No such file or directory (os error 2)");
}

TEST(FileDialogs, OpenDialogForTheDispatcher) {
    FakePicker picker("/w/Alps.skyloom\n");
    auto outcome = run_open_file_dialog({"Import Vector Place Label Pack", {{"GeoJSON (*.geojson;*.json)", {"*.geojson", "*.json"}}}});
    EXPECT_EQ(outcome.kind, PickerOutcome::Kind::Chosen);
    EXPECT_EQ(outcome.text, "/w/Alps.skyloom");
    // An open dialog gets no --save, and a filter with several patterns joins them with spaces.
    EXPECT_THAT(picker.calls().at(0), ElementsAre("--file-selection", "--title=Import Vector Place Label Pack",
                                                  "--file-filter=GeoJSON (*.geojson;*.json) | *.geojson *.json"));
}

TEST(PickProjectSavePath, ProposesTheSanitisedNameInTheProjectsFolderAndFixesTheExtension) {
    ScratchDir home;
    fs::path homeDir = home / "o'neil";
    // HOME points into the scratch folder, so the Projects folder is made there.
    ScopedEnv env("HOME", homeDir.string());
    fs::path projects = homeDir / "Documents" / "Vistaroam" / "Projects";
    struct Case { std::string chosen; std::optional<std::string> answer; };
    // Whatever name comes back, its extension is replaced by or given .skyloom; a cancel answers
    // an empty optional that is still ok.
    const Case cases[] = {
        {"/w/flight.txt\n", "/w/flight.skyloom"},
        {"/w/flight.skyloom\n", "/w/flight.skyloom"},
        {"/w/flight\n", "/w/flight.skyloom"}, // the dialog adds the extension
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        FakePicker picker(c.chosen, c.chosen.empty() ? 1 : 0);
        auto answer = pick_project_save_path("My Flight: Alps/2024");
        ASSERT_TRUE(answer.ok()) << answer.error();
        EXPECT_EQ(answer.value(), c.answer) << c.chosen;
        EXPECT_THAT(picker.calls().at(0),
                    Contains("--filename=" + (projects / "My Flight- Alps-2024.skyloom").string()));
    }
    // The call makes the Projects folder before the dialog is shown.
    EXPECT_TRUE(fs::is_directory(projects));
    FakePicker picker("", 1);
    ASSERT_TRUE(pick_project_save_path("").ok());
    // An empty title falls back to "Untitled Earth Project".
    EXPECT_THAT(picker.calls().at(0), Contains("--filename=" + (projects / "Untitled Earth Project.skyloom").string()));
}

TEST(PickProjectSavePath, FailsWithoutShowingTheDialogWhenTheFolderCannotBeMade) {
    ScratchDir home;
    // A file where Documents should be makes the folder impossible, so the call fails with that
    // error and the dialog is never run.
    vr::test::write_file(home / "Documents", "a file where a folder should be");
    ScopedEnv env("HOME", home.path().string());
    FakePicker picker("/w/x.skyloom");
    auto answer = pick_project_save_path("x");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), "Not a directory (os error 20)");
    EXPECT_TRUE(picker.calls().empty());
}

TEST(PickExportOutputPath, NameFilterAndExtensionByFormat) {
    struct Case { std::string format, suffix, filter, ext; };
    // Formats are matched exactly, so "WEBM-VP9" and "" fall back to MP4; only the PNG sequence
    // puts its format in the proposed name.
    const Case cases[] = {
        {"png-sequence", "-png-sequence.png", "PNG Sequence Folder Marker (*.png) | *.png", "png"},
        {"prores-422", ".mov", "QuickTime Movie (*.mov) | *.mov", "mov"},
        {"webm-vp9", ".webm", "WebM Video (*.webm) | *.webm", "webm"},
        {"mp4-h264", ".mp4", "MP4 Video (*.mp4) | *.mp4", "mp4"},
        {"WEBM-VP9", ".mp4", "MP4 Video (*.mp4) | *.mp4", "mp4"},
        {"", ".mp4", "MP4 Video (*.mp4) | *.mp4", "mp4"},
    };
    for (const auto& c : cases) {
        FakePicker picker("/out/film\n");
        // The proposed name is "vistaroam-" with the seconds; the time is read before the call, so
        // this second or the next is accepted.
        auto before = ::time(nullptr);
        auto answer = pick_export_output_path(c.format);
        ASSERT_TRUE(answer.ok()) << answer.error();
        // "/out/film", chosen with no extension, gets the format's.
        EXPECT_EQ(answer.value(), "/out/film." + c.ext) << c.format;
        auto args = picker.calls().at(0);
        EXPECT_THAT(args, Contains("--title=Choose Export Output"));
        EXPECT_THAT(args, Contains("--save"));
        EXPECT_THAT(args, Contains("--file-filter=" + c.filter)) << c.format;
        EXPECT_THAT(args, Contains("--file-filter=All Files (*.*) | *"));
        bool named = false;
        for (auto stamp = before; stamp <= before + 1; ++stamp)
            named |= std::find(args.begin(), args.end(), "--filename=vistaroam-" + std::to_string(stamp) + c.suffix) != args.end();
        EXPECT_TRUE(named) << c.format;
    }
    FakePicker chosen("/out/film.MOV\n");
    // A chosen name with an extension keeps it even when it does not match the format.
    EXPECT_EQ(pick_export_output_path("webm-vp9").value(), "/out/film.MOV"); // answered as chosen
    FakePicker cancelled("", 1);
    EXPECT_EQ(pick_export_output_path("webm-vp9").value(), std::nullopt);
}

TEST(MultiFileDialog, OnePathPerNonEmptyLine) {
    // Output is split at newlines; CR and surrounding spaces are trimmed, blank lines dropped, the
    // last line kept without a newline, and spaces inside a path kept.
    FakePicker picker("/a/one.geojson\r\n\n  /a/two words.png  \n/a/three.kml");
    auto paths = run_multi_file_dialog(asset_import_dialog());
    ASSERT_TRUE(paths.ok()) << paths.error();
    EXPECT_THAT(paths.value(), ElementsAre("/a/one.geojson", "/a/two words.png", "/a/three.kml"));
    auto args = picker.calls().at(0);
    EXPECT_THAT(args, Contains("--title=Import Vistaroam Assets"));
    EXPECT_THAT(args, Contains("--file-filter=Spatial data (*.shp;*.geojson;*.json;*.kml;*.gpx) | *.shp *.geojson *.json *.kml *.gpx"));
    FakePicker cancelled("", 1);
    EXPECT_TRUE(run_multi_file_dialog(asset_import_dialog()).value().empty());
}

// The window's close with a dialog on screen: the dialog's program and the
// script around it are ended, its command answers as if nothing was chosen,
// and no later dialog is shown for the rest of the run.
TEST(FileDialogs, ClosingDialogsEndsTheOpenOneAsNothingChosenAndShowsNoMore) {
    using namespace std::chrono_literals;
    ScratchDir dir;
    const fs::path pids = dir / "pids";
    struct Reopen {
        // Reopens the dialogs when the test leaves, even through a failed assertion, so the close
        // does not reach later tests.
        ~Reopen() { vr::platform::reopen_file_dialogs_for_tests(); }
    } reopen;
    PickerOutcome outcome;
    {
        ScopedEnv picker("VISTAROAM_PICKER", std::string(VR_SOURCE_DIR) + "/tests/fixtures/storage/open-picker.sh");
        ScopedEnv pidsFile("OPEN_PICKER_PIDS", pids.string());
        // The dialog runs on its own thread because run_open_file_dialog waits for the program to
        // end.
        std::thread user([&] { outcome = run_open_file_dialog({"Open Vistaroam Project", {}}); });
        // Waits up to 400 × 25 ms, ten seconds, for the script to write its pids file, the sign
        // that the dialog is up.
        for (int tries = 0; tries < 400 && !fs::exists(pids); ++tries) std::this_thread::sleep_for(25ms);
        const bool opened = fs::exists(pids);
        const auto closing = std::chrono::steady_clock::now();
        // Closing comes before any assertion, so the thread can always be joined; an assertion
        // that returned early would destroy a joinable thread and end the run.
        vr::platform::close_file_dialogs();
        user.join();
        ASSERT_TRUE(opened) << "the dialog never opened";
        // The open dialog must be ended within five seconds of the close.
        EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
    }
    EXPECT_EQ(outcome.kind, PickerOutcome::Kind::Nothing) << outcome.text;
    EXPECT_EQ(outcome.text, "");
    // The pids file gives the script's process and the dialog program's own.
    const auto [script, dialog] = vr::test::open_picker_pids(pids);
    ASSERT_GT(dialog, 0);
    EXPECT_TRUE(vr::test::process_gone(script));
    // The dialog program may take a moment to end; this polls for up to 100 × 20 ms, two seconds.
    for (int tries = 0; tries < 100 && !vr::test::process_gone(dialog); ++tries) std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(vr::test::process_gone(dialog)) << "the dialog's own program is still running";

    // Later dialogs answer at once, unshown.
    FakePicker later("/w/chosen.skyloom\n");
    ScopedEnv home("HOME", (dir / "home").string());
    // After the close, all three kinds of dialog answer as nothing chosen and the picker records
    // no call.
    EXPECT_EQ(run_open_file_dialog({"Open Vistaroam Project", {}}).kind, PickerOutcome::Kind::Nothing);
    EXPECT_EQ(pick_project_save_path("x").value(), std::nullopt);
    EXPECT_TRUE(run_multi_file_dialog(asset_import_dialog()).value().empty());
    EXPECT_TRUE(later.calls().empty());
}
