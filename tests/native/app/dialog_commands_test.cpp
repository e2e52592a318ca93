// The two dialog commands with a stand-in dialog runner, reading real files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "app/dialog_commands.hpp"
#include "call_helpers.hpp"

namespace vr {
namespace {

namespace fs = std::filesystem;
using testing_support::call;
using Kind = storage::PickerOutcome::Kind;

// What the stand-in runner answers, and the dialog it was asked to show.
storage::PickerOutcome next_answer;
// Every call to fake_runner overwrites this, so a test can only inspect the spec of the most
// recent dialog.
storage::OpenDialogSpec last_spec;

// Answers whatever next_answer holds at the moment of the call. A test therefore sets next_answer
// before each command it runs, and reads last_spec afterwards.
storage::PickerOutcome fake_runner(const storage::OpenDialogSpec& spec) {
    last_spec = spec;
    return next_answer;
}

// A dialog that stays open a while and counts how many are open at once.
std::atomic<int> open_now{0};
// Peak of open_now over all slow_runner calls. If it ends at 1, no two dialogs were open at the
// same time.
std::atomic<int> most_open{0};
// Counts itself in, raises most_open to its own count, stays open 150 ms and counts itself out. It
// always answers Nothing, so each command replies "null".
storage::PickerOutcome slow_runner(const storage::OpenDialogSpec&) {
    const int now = ++open_now;
    int seen = most_open.load();
    // On failure, compare_exchange_weak reloads seen, so the loop stops once most_open already
    // holds at least now. Example: now=2 and seen=1, but another caller stored 3 first; seen
    // becomes 3 and the loop ends without lowering the peak.
    while (now > seen && !most_open.compare_exchange_weak(seen, now)) {
    }
    // The wait gives the other callers time to arrive while this dialog is open. If dialogs could
    // overlap, open_now would then reach 2 or 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    --open_now;
    return {Kind::Nothing, ""};
}

// Each test starts with fake_runner installed and a scratch folder named after the process id.
// TearDown puts back the runner found in SetUp and deletes the folder.
class DialogCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // set_open_dialog_runner hands back the runner it replaces, which is kept in previous_ for
        // TearDown.
        previous_ = set_open_dialog_runner(&fake_runner);
        dir_ = fs::temp_directory_path() / ("vr-dialog-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        set_open_dialog_runner(previous_);
        fs::remove_all(dir_);
    }
    // Writes in binary mode so the byte count on disk equals content.size(), which the size-label
    // checks depend on. Returns the path in the form a dialog answer carries.
    std::string write(const std::string& name, const std::string& content) {
        const fs::path path = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any command reads it.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }
    OpenDialogRunner previous_ = nullptr;
    fs::path dir_;
};

// Dialogs run off the calling thread, and still one at a time.
TEST_F(DialogCommands, OneDialogAtATime) {
    // Only for this test; TearDown still restores the runner saved in SetUp.
    set_open_dialog_runner(&slow_runner);
    std::vector<std::thread> callers;
    for (const char* name : {"pick_project_file", "pick_label_pack_file", "pick_project_file"})
        callers.emplace_back([name] { EXPECT_EQ(call(name, "{}").body, "null"); });
    for (auto& t : callers) t.join();
    // Three concurrent callers, yet a peak of 1: the runner calls were serialised.
    EXPECT_EQ(most_open.load(), 1);
}

TEST_F(DialogCommands, DialogTitlesAndFilters) {
    // A closed dialog (Nothing) is not an error: the command answers ok with JSON null.
    next_answer = {Kind::Nothing, ""};
    EXPECT_EQ(call("pick_project_file", "{}").body, "null");
    EXPECT_EQ(last_spec.title, "Open Vistaroam Project");
    ASSERT_EQ(last_spec.filters.size(), 2u);
    EXPECT_EQ(last_spec.filters[0].name, "Vistaroam Project (*.skyloom)");
    EXPECT_EQ(last_spec.filters[0].patterns, std::vector<std::string>{"*.skyloom"});
    EXPECT_EQ(last_spec.filters[1].name, "All Files (*.*)");
    EXPECT_EQ(last_spec.filters[1].patterns, std::vector<std::string>{"*"});

    // The arguments are ignored, so an unrelated key still opens the same dialog.
    EXPECT_EQ(call("pick_label_pack_file", R"({"ignored":[1]})").body, "null");
    EXPECT_EQ(last_spec.title, "Import Vector Place Label Pack");
    ASSERT_EQ(last_spec.filters.size(), 4u);
    EXPECT_EQ(last_spec.filters[0].patterns, (std::vector<std::string>{"*.txt", "*.tsv", "*.csv", "*.json", "*.geojson"}));
    EXPECT_EQ(last_spec.filters[1].name, "GeoNames text (*.txt;*.tsv)");
    EXPECT_EQ(last_spec.filters[2].patterns, (std::vector<std::string>{"*.geojson", "*.json"}));
    EXPECT_EQ(last_spec.filters[3].name, "All Files (*.*)");
}

// For both commands, a Failed outcome becomes a rejected reply whose body is exactly the runner's
// text. A Nothing outcome gives ok "null", even when the call's argument is null.
TEST_F(DialogCommands, RunnerErrorsRejectAndClosedDialogsAnswerNull) {
    for (const char* name : {"pick_project_file", "pick_label_pack_file"}) {
        next_answer = {Kind::Failed, "File dialog failed: zenity not found"};
        const Reply failed = call(name, "{}");
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.body, "File dialog failed: zenity not found");
        next_answer = {Kind::Nothing, ""};
        const Reply closed = call(name, "null");
        EXPECT_TRUE(closed.ok);
        EXPECT_EQ(closed.body, "null");
    }
}

TEST_F(DialogCommands, ChosenProjectThatCannotBeOpenedRejects) {
    // The chosen file does not exist, so opening it fails. Only a non-empty error body is
    // required; its wording is not pinned.
    next_answer = {Kind::Chosen, (dir_ / "missing.skyloom").string()};
    const Reply reply = call("pick_project_file", "{}");
    EXPECT_FALSE(reply.ok);
    EXPECT_FALSE(reply.body.empty());
}

TEST_F(DialogCommands, ChosenLabelPackIsReadWhole) {
    // Multi-byte UTF-8, so the size label must count bytes (text.size()), not characters.
    const std::string text = "1\t北京\tBeijing\n2\tZürich\tZurich\n";
    next_answer = {Kind::Chosen, write("places.tsv", text)};
    const Reply reply = call("pick_label_pack_file", "{}");
    ASSERT_TRUE(reply.ok) << reply.body;
    const Json value = Json::parse(reply.body);
    // A match at offset 0 pins the key order: fileName comes first, then path.
    EXPECT_EQ(reply.body.find(R"({"fileName":"places.tsv","path":)"), 0u) << reply.body;
    EXPECT_EQ(value["path"], next_answer.text);
    EXPECT_EQ(value["sizeLabel"], std::to_string(text.size()) + " B");
    EXPECT_EQ(value["sourceText"], text);
}

TEST_F(DialogCommands, LabelPackSizeLabelsAndReadFailures) {
    const struct {
        std::size_t bytes;
        const char* label;
    } sizes[] = {{0, "0 B"},         {1023, "1023 B"},      {1024, "1 KB"},       {1536, "2 KB"},
                 {2560, "2 KB"},     {1048575, "1024 KB"},  {1048576, "1.0 MB"},  {1310720, "1.2 MB"}};
    // Under 1024 bytes the label is whole bytes. From 1024 it is whole KB, rounded, with halves
    // going to the even value: 1536 = 1.5 KB gives "2 KB", and 2560 = 2.5 KB gives "2 KB". 1048575
    // bytes still reads as "1024 KB". From 1048576 it is MB with one decimal: 1310720 = 1.25 MB
    // gives "1.2 MB".
    for (const auto& s : sizes) {
        // The same file name is rewritten on each round, and the dialog answer points at it.
        next_answer = {Kind::Chosen, write("pack.txt", std::string(s.bytes, 'a'))};
        const Reply reply = call("pick_label_pack_file", "{}");
        ASSERT_TRUE(reply.ok) << reply.body;
        EXPECT_EQ(Json::parse(reply.body)["sizeLabel"], s.label) << s.bytes;
    }

    const struct {
        std::string path;
        const char* error;
    } failures[] = {
        {(dir_ / "absent.txt").string(), "No such file or directory (os error 2)"},
        {dir_.string(), "Is a directory (os error 21)"},
        {write("latin1.txt", "caf\xe9\n"), "stream did not contain valid UTF-8"},
    };
    // Each failure (missing file, a directory, a byte that is not valid UTF-8) must be rejected
    // with exactly the listed text as the body.
    for (const auto& f : failures) {
        next_answer = {Kind::Chosen, f.path};
        const Reply reply = call("pick_label_pack_file", "{}");
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.body, f.error) << f.path;
    }
}

} // namespace
} // namespace vr
