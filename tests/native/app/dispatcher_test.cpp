// Matching command names and the answers of commands whose bodies are not
// built yet or read no argument.
#include <gtest/gtest.h>

#include <set>

#include <sys/wait.h>
#include <unistd.h>

#include "address_space.hpp"

#include "app/dispatcher.hpp"
#include "call_helpers.hpp"

namespace vr {
namespace {

using testing_support::call;

TEST(CommandTable, TwentySixCommandsOnTheLaneAndNineOnThePool) {
    // The lane keeps the order in which calls arrive; the pool runs the long
    // ones (exports, web services, tempo fitting) side by side.
    const std::set<std::string_view> lane = {
        "path_exists",          "read_text_file",           "pick_asset_files",           "pick_export_output_path",
        "enqueue_export",       "begin_frame_export",       "store_imported_audio_asset", "search_online_audio",
        "store_cloud_geojson_asset", "discard_frame_export", "download_online_audio",     "read_audio_asset_data_url",
        "default_project_save_path", "store_project_vector_asset", "list_project_files",  "pick_label_pack_file",
        "pick_project_save_path", "store_project_binary_asset", "reveal_export_path",     "cancel_frame_export",
        "open_project_file",    "save_project_file_as",     "default_export_output_path", "save_project_file",
        "pick_project_file",    "append_ai_process_log"};
    const std::set<std::string_view> pool = {
        "write_export_frame", "write_export_frame_bytes", "finish_frame_export",   "fit_narration_duration",
        "synthesize_speech",  "run_ai_agent_turn",        "generate_ai_video_plan", "fetch_osm_overpass",
        "download_label_pack_preset"};
    ASSERT_EQ(lane.size(), 26u);
    ASSERT_EQ(pool.size(), 9u);
    ASSERT_EQ(command_table().size(), 35u);
    for (const Command& command : command_table()) {
        EXPECT_EQ(command.mode, lane.count(command.name) ? Mode::Lane : Mode::Blocking) << command.name;
        EXPECT_EQ(lane.count(command.name) + pool.count(command.name), 1u) << command.name;
        EXPECT_EQ(find_command(command.name), &command);
    }
}

TEST(Dispatch, OnlyTheExactNameSelectsACommand) {
    for (const std::string name : {"Path_exists", "PATH_EXISTS", "path_exists ", " path_exists", "path_exist", "path", "",
                                   "path_exists\n", "write_export_frame_bytes_", "window.minimize", "echo_json"}) {
        bool answered = false;
        const bool handled = dispatch(CommandMessage{name, Json::object(), {}}, [&](Reply) { answered = true; });
        EXPECT_FALSE(handled) << '"' << name << '"';
        EXPECT_FALSE(answered) << name;
    }
    EXPECT_EQ(not_found_text("Path_exists"), "Command Path_exists not found");
}

TEST(Dispatch, PathExistsAlwaysAnswersABoolean) {
    for (const std::string args : {R"({"path":""})", R"({"path":"/definitely/not/here"})", R"({"path":"\u0000bad"})"}) {
        const Reply reply = call("path_exists", args);
        EXPECT_TRUE(reply.ok) << args;
        EXPECT_TRUE(reply.body == "false" || reply.body == "true") << reply.body;
    }
    const Reply root = call("path_exists", R"({"path":"/"})");
    ASSERT_TRUE(root.ok);
    // The storage body may not be built yet; once it is, "/" exists.
    EXPECT_TRUE(root.body == "true" || root.body == "false");
}

TEST(Dispatch, CommandsWithoutArgumentIgnoreWhateverTheCallCarries) {
    for (const char* name : {"list_project_files", "cancel_frame_export"}) {
        const Reply with_nothing = call(name, "{}");
        for (const std::string args : {R"({"path":5})", "null", "[1,2]", R"("x")"}) {
            const Reply reply = call(name, args);
            EXPECT_EQ(reply.ok, with_nothing.ok) << name << args;
            EXPECT_EQ(reply.body.rfind("invalid args", 0), std::string::npos) << reply.body;
        }
        const Reply raw = call(CommandMessage{name, RawBody{{1}, {}}, {}});
        EXPECT_EQ(raw.body.rfind("invalid args", 0), std::string::npos) << raw.body;
    }
}

TEST(Dispatch, BlockingCommandsAreAcceptedEvenWithBadArgumentsAndRejectedFromTheirTask) {
    std::promise<Reply> promise;
    auto answer = promise.get_future();
    const bool handled = dispatch(CommandMessage{"fetch_osm_overpass", Json::parse("{}"), {}},
                                  [&](Reply r) { promise.set_value(std::move(r)); });
    EXPECT_TRUE(handled);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get().body,
              "invalid args `request` for command `fetch_osm_overpass`: command fetch_osm_overpass missing required key request");
}

TEST(Dispatch, ParsedArgumentsKeepTheLastOfARepeatedKeyAndRefuseDeepNesting) {
    Json value;
    std::string error;
    ASSERT_TRUE(parse_arguments(R"({"a":1,"b":{"c":1,"c":[2]},"a":"last"})", value, error)) << error;
    EXPECT_EQ(value.dump(), R"({"a":"last","b":{"c":[2]}})");

    const std::string deep = std::string(129, '[') + std::string(129, ']');
    EXPECT_FALSE(parse_arguments(deep, value, error));
    EXPECT_NE(error.find("recursion limit"), std::string::npos) << error;
    const std::string fine = std::string(128, '[') + std::string(128, ']');
    EXPECT_TRUE(parse_arguments(fine, value, error)) << error;
    // Brackets inside strings do not count.
    EXPECT_TRUE(parse_arguments(R"({"s":")" + std::string(500, '[') + R"("})", value, error)) << error;
    EXPECT_FALSE(parse_arguments("{\"a\":", value, error));
}

// A call's text can build a tree many times its size ("{}," is three bytes
// of text and some 100 of tree): the arguments are read within the budget a
// project file is read in, and running out of memory while reading them is
// refused in the form of a command body's, not with the bare library text.
TEST(Dispatch, ArgumentsAreReadWithinAMemoryBudget) {
    auto many_objects = [](std::size_t count) {
        std::string text = "{\"x\":[{}";
        text.reserve(count * 3 + 16);
        for (std::size_t k = 1; k < count; ++k) text += ",{}";
        return text + "]}";
    };
    const std::string text = many_objects(8'000'000); // some 770 MB of tree
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!test::cap_address_space_above_use(std::uint64_t(256) << 20)) _exit(3);
        Json out;
        std::string why;
        const bool refused = !parse_arguments(text, out, why) && why == kArgumentsOutOfMemoryText;
        const bool reads = parse_arguments(R"({"a":[1,2]})", out, why); // and goes on
        _exit(refused && reads ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);

    Json value;
    std::string error;
    EXPECT_FALSE(parse_arguments(many_objects(12'000'000), value, error));
    EXPECT_EQ(error, "The call's arguments are too large to read: value needs more than 1024 MB of memory");
    EXPECT_TRUE(parse_arguments(many_objects(100'000), value, error)) << error;
}

} // namespace
} // namespace vr