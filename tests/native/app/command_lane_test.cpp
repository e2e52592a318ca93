// The command lane through real dispatch: the commands that keep their order
// are answered one at a time in the order they arrive, also behind a dialog
// that waits for the user, while the pool's commands are answered beside
// them. Two saves of one project land as sent, handed over directly and
// through the loopback test host as the interface sends them.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/dispatcher.hpp"
#include "app/filetable.hpp"
#include "call_helpers.hpp"
#include "carrier/channel.hpp"
#include "storage/app_root.hpp"
#include "storage/scratch.hpp"
#include "testhost/test_host.hpp"

namespace vr {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::parsed;
using test::read_file;
using test::ScopedEnv;
using test::write_file;

// Answers in the order they arrive, each under the label of its call.
class Answers {
public:
    Responder responder(std::string label) {
        return [this, label = std::move(label)](Reply reply) { add(label, std::move(reply)); };
    }
    void add(const std::string& label, Reply reply) {
        std::lock_guard lock(mutex_);
        labels_.push_back(label);
        replies_.push_back(std::move(reply));
        changed_.notify_all();
    }
    bool wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 30s, [&] { return labels_.size() >= count; });
    }
    std::vector<std::string> labels() {
        std::lock_guard lock(mutex_);
        return labels_;
    }
    Reply reply(const std::string& label) {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < labels_.size(); ++i)
            if (labels_[i] == label) return replies_[i];
        return {false, "no answer for " + label};
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> labels_;
    std::vector<Reply> replies_;
};

// A project document whose one audio asset is `megabytes` of embedded data,
// as the interface sends a newly imported file: its save decodes and writes
// the data before it writes the project file.
Json document_with_embedded_asset(const std::string& marker, std::size_t megabytes) {
    Json document = {{"name", "trip"}, {"marker", marker}, {"assets", Json::array()}};
    if (megabytes > 0) {
        // Base64 of zero bytes: four 'A' for every three bytes.
        document["assets"].push_back({{"id", "a1"},
                                      {"kind", "audio"},
                                      {"name", "long.mp3"},
                                      {"sourceDataUrl", "data:audio/mpeg;base64," + std::string((megabytes << 20) / 3 * 4, 'A')}});
    }
    return document;
}

Json save_arguments(const fs::path& project, const Json& document) {
    return {{"request", {{"path", project.string()}, {"name", "trip"}, {"document", document}}}};
}

// The same arguments as JSON text, written without going through a JSON
// value (quicker for the large one).
std::string save_arguments_text(const fs::path& project, const std::string& marker, std::size_t megabytes) {
    std::string text = save_arguments(project, document_with_embedded_asset(marker, megabytes > 0 ? 1 : 0)).dump();
    if (megabytes > 1) {
        const std::size_t at = text.find("base64,") + 7;
        text.insert(at, std::string(((megabytes << 20) / 3 - (1 << 20) / 3) * 4, 'A'));
    }
    return text;
}

std::string saved_marker(const fs::path& project) {
    return parsed(read_file(project)).value("marker", "");
}

class CommandLane : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch_ / "home");
        project_ = scratch_ / "projects" / "trip.skyloom";
        storage::set_app_root_override(scratch_ / "app");
        env_.emplace_back("HOME", (scratch_ / "home").string());
    }
    void TearDown() override {
        storage::set_app_root_override(std::nullopt);
        env_.clear();
    }

    // A stand-in dialog program: says it is open, waits until the test lets
    // it answer (ten seconds at most), then answers `answer`.
    void use_gated_picker(const std::string& answer) {
        const fs::path script = scratch_ / "picker.sh";
        write_file(script, "#!/bin/sh\ntouch '" + opened().string() + "'\ni=0\nwhile [ ! -e '" + released().string() +
                               "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\nprintf '%s\\n' '" + answer +
                               "'\n");
        fs::permissions(script, fs::perms::owner_all);
        env_.emplace_back("VISTAROAM_PICKER", script.string());
    }
    fs::path opened() const { return scratch_ / "dialog-open"; }
    fs::path released() const { return scratch_ / "dialog-answer"; }

    bool wait_until_open() const {
        for (int tries = 0; tries < 400; ++tries) {
            if (fs::exists(opened())) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }

    test::ScratchDir scratch_;
    fs::path project_;
    std::list<ScopedEnv> env_;
};

TEST_F(CommandLane, TwoSavesOfOneProjectAreAnsweredInTheOrderSentAndTheLaterDocumentStays) {
    Answers answers;
    ASSERT_TRUE(dispatch(CommandMessage{"save_project_file", save_arguments(project_, document_with_embedded_asset("first", 8)), {}},
                         answers.responder("first")));
    ASSERT_TRUE(dispatch(CommandMessage{"save_project_file", save_arguments(project_, document_with_embedded_asset("second", 0)), {}},
                         answers.responder("second")));
    ASSERT_TRUE(answers.wait_for(2));
    EXPECT_TRUE(answers.reply("first").ok) << answers.reply("first").body;
    EXPECT_TRUE(answers.reply("second").ok) << answers.reply("second").body;
    EXPECT_EQ(answers.labels(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(saved_marker(project_), "second");
}

TEST_F(CommandLane, ALaneCommandWaitsForAnOpenDialogWhileAPoolCommandIsAnsweredMeanwhile) {
    write_file(project_, R"({"name":"trip","marker":"picked","assets":[]})");
    use_gated_picker(project_.string());
    Answers answers;
    ASSERT_TRUE(dispatch(CommandMessage{"pick_project_file", Json::object(), {}}, answers.responder("dialog")));
    ASSERT_TRUE(wait_until_open());

    ASSERT_TRUE(dispatch(CommandMessage{"path_exists", parsed(R"({"path":"/"})"), {}}, answers.responder("lane")));
    const Json fit = {{"request",
                       {{"projectPath", project_.string()},
                        {"sourcePath", (scratch_ / "missing.mp3").string()},
                        {"actualDuration", 4.0},
                        {"targetDuration", 3.0}}}};
    ASSERT_TRUE(dispatch(CommandMessage{"fit_narration_duration", fit, {}}, answers.responder("pool")));

    // The pool's command is answered while the dialog is still open; the
    // lane's waits behind the dialog.
    ASSERT_TRUE(answers.wait_for(1));
    EXPECT_EQ(answers.labels(), std::vector<std::string>{"pool"});
    EXPECT_FALSE(answers.reply("pool").ok);

    write_file(released(), "");
    ASSERT_TRUE(answers.wait_for(3));
    EXPECT_EQ(answers.labels(), (std::vector<std::string>{"pool", "dialog", "lane"}));
    const Reply picked = answers.reply("dialog");
    ASSERT_TRUE(picked.ok) << picked.body;
    EXPECT_EQ(parsed(picked.body)["document"]["marker"], "picked");
    EXPECT_EQ(answers.reply("lane").body, "true");
}

// The test host reads and parses each request on one of its threads; a 21 MB
// body takes far longer than a small one sent 300 ms after it. The calls
// still reach dispatch in the order they arrived, and the core answers them
// in that order.
TEST_F(CommandLane, SavesSentThroughTheTestHostLandInTheOrderSent) {
    const FileTable no_files{};
    Answers answered; // as the core answers, under the saved document's marker
    TestHost host(
        no_files,
        [&](CommandMessage message, Responder respond) {
            const Json* arguments = std::get_if<Json>(&message.payload);
            const std::string marker = arguments ? (*arguments)["request"]["document"].value("marker", "") : "";
            return dispatch(std::move(message), [&answered, marker, respond](Reply reply) {
                answered.add(marker, reply);
                respond(std::move(reply));
            });
        },
        "lane-token");
    const int port = host.bind(0);
    ASSERT_GT(port, 0);
    std::thread serving([&] { host.serve(); });

    Answers answers;
    auto post = [&](const std::string& label, const std::string& arguments) {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        client.set_write_timeout(60, 0);
        // Streamed, so that the request's head leaves at once and its body
        // follows, as a browser sends it.
        auto result = client.Post(
            "/ipc/save_project_file", {{"x-vistaroam-token", "lane-token"}}, arguments.size(),
            [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(arguments.data() + offset, std::min<std::size_t>(length, 1 << 20));
            },
            "application/json");
        answers.add(label, result ? Reply{result->status == 200, result->body}
                                  : Reply{false, "no answer: " + httplib::to_string(result.error())});
    };
    const std::string big = save_arguments_text(project_, "first", 16);
    const std::string small = save_arguments_text(project_, "second", 0);
    std::thread first([&] { post("first", big); });
    std::this_thread::sleep_for(300ms);
    std::thread second([&] { post("second", small); });
    first.join();
    second.join();
    host.stop();
    serving.join();

    EXPECT_TRUE(answers.reply("first").ok) << answers.reply("first").body.substr(0, 200);
    EXPECT_TRUE(answers.reply("second").ok) << answers.reply("second").body.substr(0, 200);
    EXPECT_EQ(answered.labels(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(saved_marker(project_), "second");
}

} // namespace
} // namespace vr
