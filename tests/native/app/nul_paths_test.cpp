// Every command, called the way an outside caller of the channel could, with
// paths that hold a NUL: "<some file>\0/../../<a path the checks accept>"
// passes a test that compares whole texts, while the system calls stop at the
// NUL and reach <some file>. Each path-taking command refuses such a path with
// a text naming the argument, and nothing outside the test's folder changes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <list>
#include <map>
#include <set>

#include "app/dispatcher.hpp"
#include "call_helpers.hpp"
#include "storage/app_root.hpp"
#include "storage/scratch.hpp"

namespace vr {
namespace {

namespace fs = std::filesystem;
using testing_support::call;
using test::read_file;
using test::ScopedEnv;
using test::write_file;

// The length argument is needed: built from a plain "\0" literal, the string would stop at the NUL
// and be empty.
const std::string kNul("\0", 1);

// The exact rejection text for an argument. key is the top-level argument and field is the inner
// field that holds the NUL; for example, key "request" with field "projectPath".
std::string refusal(const std::string& key, const std::string& command, const std::string& field) {
    return "invalid args `" + key + "` for command `" + command + "`: `" + field +
           "` holds a NUL character, which a path cannot contain";
}

// The rejection text when a dialog's answer holds a NUL. The picker script set up in SetUp makes
// every dialog answer do so.
std::string dialog_refusal(const std::string& title) {
    return title + " dialog failed: the answer holds a NUL character, which a path cannot contain";
}

// A path that names `victim` up to its NUL and, read whole and normalised,
// names `accepted`.
std::string smuggled(const fs::path& victim, const fs::path& accepted) {
    // Climbs out of every component of victim and then appends accepted. Example: victim "/a/b"
    // and accepted "/c/d" give "/a/b\0/../../c/d". Read whole, "b\0" is one component, so the text
    // normalises to /c/d, while a system call stops at the NUL and reaches /a/b.
    std::string text = victim.string() + kNul;
    // The root component is skipped, because it is not climbed out of.
    for (auto it = victim.begin(); it != victim.end(); ++it)
        if (*it != "/") text += "/..";
    return text + accepted.string();
}

// Letters, digits, '-', '_' and '.' are kept; every other byte becomes %XX in upper-case hex. So a
// NUL travels as "%00" and '/' as "%2F" inside a header value.
std::string percent_encoded(const std::string& text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Iterating as unsigned char keeps c >> 4 in 0..15 for bytes from 0x80 up, so the hex index
    // never goes negative.
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        if (plain) out += char(c);
        else out += std::string{'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// Every entry under a folder with its kind, contents and change time.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    // Maps each path under folder to its mode, size and nanosecond change time, plus the contents
    // of regular files. Comparing two snapshots exposes any file that was created, removed,
    // retyped or rewritten.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // lstat records a symbolic link itself rather than what it points to.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
                            std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
        // Including the contents catches a same-size rewrite even when the change time does not
        // move.
        if (entry.is_regular_file()) facts += " " + read_file(entry.path());
        entries[entry.path().string()] = facts;
    }
    return entries;
}

// inside_ holds everything the commands are allowed to touch: the app root, HOME, the picker
// script and the project. outside_ holds the victim files that must stay unchanged.
class NulPaths : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = scratch_.path();
        inside_ = base_ / "inside";
        outside_ = base_ / "outside";
        victim_file_ = outside_ / "keep.txt";
        victim_dir_ = outside_ / "tree";
        write_file(victim_file_, "the user's own file");
        write_file(victim_dir_ / "a" / "b.txt", "more of the user's files");
        write_file(outside_ / "song.mp3", "ID3 not really audio");
        // The answer the picker gives: the victim file, a NUL, then a climb to a project file
        // name. Every dialog command therefore receives a path that holds a NUL.
        write_file(inside_ / "nul-answer", victim_file_.string() + kNul + "/../answer.skyloom\n");
        write_file(inside_ / "picker.sh", "#!/bin/sh\ncat '" + (inside_ / "nul-answer").string() + "'\n");
        // Setting the permissions to owner_all replaces the file's bits with owner read, write and
        // execute, so the script can run.
        fs::permissions(inside_ / "picker.sh", fs::perms::owner_all);
        fs::create_directories(inside_ / "home");
        project_ = inside_ / "project" / "trip.skyloom";
        write_file(project_, R"({"name":"trip","assets":[]})");
        // Redirects the app root into the scratch folder, so data the commands write under it
        // stays inside_.
        storage::set_app_root_override(inside_ / "app");
        env_.emplace_back("HOME", (inside_ / "home").string());
        env_.emplace_back("VISTAROAM_PICKER", (inside_ / "picker.sh").string());
        // Points the encoder variable at a path the test never creates.
        env_.emplace_back("VISTAROAM_FFMPEG", (inside_ / "no-ffmpeg").string());
    }
    // Cancels any export the cases left running before the root override and environment are
    // restored. Clearing env_ destroys each ScopedEnv.
    void TearDown() override {
        call("cancel_frame_export", "{}");
        storage::set_app_root_override(std::nullopt);
        env_.clear();
    }

    test::ScratchDir scratch_;
    fs::path base_, inside_, outside_, victim_file_, victim_dir_, project_;
    // A list keeps each ScopedEnv in place as more are added, and clear() destroys them all.
    std::list<ScopedEnv> env_;
};

// One call and its expected outcome. A null args field selects raw. An empty expected means no
// exact text is checked; answers_ok then also demands an ok reply.
struct Case {
    std::string command;
    Json args;            // a JSON payload, or
    RawBody raw;          // a raw body when `args` is null
    std::string expected; // the whole error text; "" when the command takes no path
    bool answers_ok = false;
};

// Beyond each command's own reply, the whole run must leave outside_ byte-for-byte as it was.
TEST_F(NulPaths, EveryCommandRefusesPathsHoldingANulAndTouchesNothingOutside) {
    // A real export first: its frames folder and output path are the paths
    // the smuggled texts normalise to.
    const Reply begun = call("begin_frame_export", R"({"request":{"job":{"settings":{"resolution":"64x36","fps":2,
        "format":"png-sequence"},"keyframes":[],"duration":1,"capturedAt":""}}})");
    // This export issues a real frames folder and output path. They exist, so the smuggled texts
    // below normalise to paths a check on the whole text would accept.
    ASSERT_TRUE(begun.ok) << begun.body;
    const Json session = Json::parse(begun.body);
    const fs::path frames = session["framesDir"].get<std::string>();
    const fs::path output = session["outputPath"].get<std::string>();
    ASSERT_TRUE(fs::is_directory(frames));

    // Reaches the victim file up to the NUL, but normalises into the issued frames folder.
    const std::string into_frames = smuggled(victim_file_, frames);
    // The same trick starting from a victim folder, for commands that remove or list a folder.
    const std::string dir_into_frames = smuggled(victim_dir_, frames);
    const std::string onto_output = smuggled(victim_file_, output);
    const std::string project_path = smuggled(victim_file_, project_);
    // A plain NUL path with no climb back, used where no normalised target is needed.
    const std::string victim_nul = victim_file_.string() + kNul + "x";
    const Json job_with_output = {{"settings", {{"resolution", "64x36"}, {"fps", 2}, {"format", "mp4"},
                                                {"outputPath", onto_output}}},
                                  {"keyframes", Json::array()}, {"duration", 1}, {"capturedAt", ""}};
    // The NUL sits in an audio clip's source rather than in a top-level field, so the command must
    // check nested paths too.
    const Json job_with_clip = {{"settings", {{"resolution", "64x36"}, {"fps", 2}, {"format", "mp4"}}},
                                {"keyframes", Json::array()},
                                {"audioClips", {{{"sourcePath", victim_nul}, {"start", 0}, {"duration", 1}, {"offset", 0},
                                                 {"volume", 1}, {"fadeIn", 0}, {"fadeOut", 0}}}},
                                {"duration", 1}, {"capturedAt", ""}};
    const Json plain_job = {{"settings", {{"resolution", "64x36"}, {"fps", 2}, {"format", "png-sequence"}}},
                            {"keyframes", Json::array()}, {"duration", 1}, {"capturedAt", ""}};
    const std::string png = "data:image/png;base64,iVBORw0KGgo=";
    const Json nul_asset_document = {{"assets", {{{"kind", "audio"}, {"name", "a.mp3"}, {"sourcePath", victim_nul}}}}};
    // The NUL is in an asset's name, followed by a climb out of the assets folder.
    const Json nul_name_document = {{"assets", {{{"kind", "image"}, {"name", "a.png" + kNul + "/../../x"},
                                                 {"sourceDataUrl", png}}}}};
    // A project file on disk whose asset source holds a NUL, for the open_project_file case.
    write_file(inside_ / "project" / "nul-asset.skyloom",
          Json{{"name", "n"}, {"assets", {{{"kind", "geojson"}, {"sourcePath", victim_nul}}}}}.dump());
    // Placed in HOME's projects folder, so list_project_files finds it. Its thumbnail path holds a
    // NUL, and the listing check below makes sure that thumbnail was not read.
    write_file(inside_ / "home" / "Documents" / "Vistaroam" / "Projects" / "listed.skyloom",
          Json{{"name", "listed"}, {"thumbnailPath", victim_nul}}.dump());

    // Headers for the raw-body frame write, percent-encoded so a NUL travels as "%00". The
    // expected texts name the NUL, so the command decodes the headers before refusing them.
    auto frame_headers = [&](const std::string& dir, const std::string& ext) {
        return std::map<std::string, std::string>{
            {"frames-dir", percent_encoded(dir)}, {"frame-index", "0"}, {"frame-ext", percent_encoded(ext)}};
    };
    const std::string speech_key = "request";
    const Json speech = {{"projectPath", project_path}, {"provider", "openai"}, {"apiKey", ""}, {"endpoint", ""},
                         {"model", ""}, {"voice", ""}, {"text", "hi"}, {"speed", 1}, {"volume", 1}, {"pitch", 1},
                         {"fileName", "n.mp3"}};

    // Each command appears at least once. path_exists answers false instead of refusing. Commands
    // that take no path expect "" and are only held to leaving outside_ unchanged.
    const std::vector<Case> cases = {
        {"path_exists", {{"path", victim_file_.string() + kNul + "nope"}}, {}, "", true},
        {"path_exists", {{"path", dir_into_frames}}, {}, "", true},
        {"read_text_file", {{"path", victim_nul}}, {}, refusal("path", "read_text_file", "path")},
        {"pick_asset_files", {{"projectPath", project_path}}, {}, refusal("projectPath", "pick_asset_files", "projectPath")},
        {"pick_asset_files", {{"projectPath", project_.string()}}, {}, dialog_refusal("Import Vistaroam Assets")},
        {"pick_export_output_path", {{"format", "mp4" + kNul}}, {}, dialog_refusal("Choose Export Output")},
        {"enqueue_export", {{"job", job_with_output}}, {}, refusal("job", "enqueue_export", "outputPath")},
        {"enqueue_export", {{"job", job_with_clip}}, {}, refusal("job", "enqueue_export", "sourcePath")},
        {"begin_frame_export", {{"request", {{"job", job_with_output}}}}, {},
         refusal("request", "begin_frame_export", "outputPath")},
        {"store_imported_audio_asset", {{"request", {{"projectPath", project_path}, {"fileName", "a.mp3"}, {"dataUrl", png}}}},
         {}, refusal("request", "store_imported_audio_asset", "projectPath")},
        {"store_imported_audio_asset",
         {{"request", {{"projectPath", project_.string()}, {"fileName", "a.mp3" + kNul}, {"dataUrl", png}}}}, {},
         refusal("request", "store_imported_audio_asset", "fileName")},
        {"search_online_audio", {{"request", {{"query", kNul}, {"category", kNul}, {"page", 1}, {"pageSize", 1}}}}, {}, ""},
        {"store_cloud_geojson_asset",
         {{"request", {{"projectPath", project_path}, {"provider", "p"}, {"fileName", "f"}, {"sourceText", "{}"}}}}, {},
         refusal("request", "store_cloud_geojson_asset", "projectPath")},
        {"discard_frame_export", {{"request", {{"framesDir", dir_into_frames}, {"outputPath", ""}}}}, {},
         refusal("request", "discard_frame_export", "framesDir")},
        {"discard_frame_export", {{"request", {{"framesDir", ""}, {"outputPath", onto_output}}}}, {},
         refusal("request", "discard_frame_export", "outputPath")},
        {"download_online_audio",
         {{"request", {{"projectPath", project_path}, {"provider", "openverse"}, {"providerId", "1"}, {"category", "x"},
                       {"fileName", "f"}}}}, {}, refusal("request", "download_online_audio", "projectPath")},
        {"read_audio_asset_data_url", {{"request", {{"path", (outside_ / "song.mp3").string() + kNul + ".mp3"}}}}, {},
         refusal("request", "read_audio_asset_data_url", "path")},
        {"default_project_save_path", {{"name", "x" + kNul + "/../../../outside"}}, {}, "", true},
        {"store_project_vector_asset",
         {{"request", {{"projectPath", project_path}, {"provider", "p"}, {"fileName", "f"}, {"sourceText", "{}"}}}}, {},
         refusal("request", "store_project_vector_asset", "projectPath")},
        {"list_project_files", Json::object(), {}, "", true},
        {"pick_label_pack_file", Json::object(), {}, dialog_refusal("Import Vector Place Label Pack")},
        {"pick_project_save_path", {{"name", "n"}}, {}, dialog_refusal("Save Vistaroam Project As")},
        {"store_project_binary_asset",
         {{"request", {{"projectPath", project_path}, {"fileName", "f.png"}, {"kind", "image"}, {"dataUrl", png}}}}, {},
         refusal("request", "store_project_binary_asset", "projectPath")},
        {"store_project_binary_asset",
         {{"request", {{"projectPath", project_.string()}, {"fileName", "f.png" + kNul + "x"}, {"kind", "image"},
                       {"dataUrl", png}}}}, {}, refusal("request", "store_project_binary_asset", "fileName")},
        {"reveal_export_path", {{"path", victim_nul}}, {}, refusal("path", "reveal_export_path", "path")},
        {"cancel_frame_export", Json::object(), {}, "", true},
        {"open_project_file", {{"path", victim_file_.string() + kNul + ".skyloom"}}, {},
         refusal("path", "open_project_file", "path")},
        {"open_project_file", {{"path", (inside_ / "project" / "nul-asset.skyloom").string()}}, {},
         "An asset's `sourcePath` holds a NUL character, which a path cannot contain"},
        {"save_project_file_as", {{"request", {{"name", "n"}, {"document", Json::object()}}}}, {},
         dialog_refusal("Save Vistaroam Project As")},
        {"default_export_output_path", {{"format", kNul}}, {}, "", true},
        {"save_project_file", {{"request", {{"path", victim_file_.string() + kNul + ".skyloom"}, {"name", "n"},
                                            {"document", Json::object()}}}}, {},
         refusal("request", "save_project_file", "path")},
        {"save_project_file", {{"request", {{"path", project_.string()}, {"name", "n"}, {"document", nul_asset_document}}}},
         {}, "An asset's `sourcePath` holds a NUL character, which a path cannot contain"},
        {"save_project_file", {{"request", {{"path", project_.string()}, {"name", "n"}, {"document", nul_name_document}}}},
         {}, "An asset's `name` holds a NUL character, which a path cannot contain"},
        {"pick_project_file", Json::object(), {}, dialog_refusal("Open Vistaroam Project")},
        {"append_ai_process_log", {{"request", {{"projectPath", project_path}, {"sessionId", "s"}, {"event", nullptr}}}},
         {}, refusal("request", "append_ai_process_log", "projectPath")},
        {"fit_narration_duration",
         {{"request", {{"projectPath", project_.string()}, {"sourcePath", victim_nul}, {"actualDuration", 1},
                       {"targetDuration", 1}}}}, {}, refusal("request", "fit_narration_duration", "sourcePath")},
        {"fit_narration_duration",
         {{"request", {{"projectPath", project_path}, {"sourcePath", "a.mp3"}, {"actualDuration", 1},
                       {"targetDuration", 1}}}}, {}, refusal("request", "fit_narration_duration", "projectPath")},
        {"fetch_osm_overpass", {{"request", {{"query", kNul}}}}, {}, ""},
        {"generate_ai_video_plan", {{"request", {{"providerUrl", kNul}, {"apiKey", ""}, {"model", ""}, {"prompt", kNul},
                                                 {"projectContext", nullptr}}}}, {}, ""},
        {"run_ai_agent_turn", {{"request", {{"providerUrl", kNul}, {"apiKey", ""}, {"model", ""},
                                            {"messages", Json::array()}, {"tools", Json::array()}}}}, {}, ""},
        {"download_label_pack_preset", {{"presetId", kNul + "/../../x"}}, {}, ""},
        {"write_export_frame",
         {{"request", {{"framesDir", into_frames}, {"frameIndex", 0}, {"frameExtension", "png"}, {"dataUrl", png}}}}, {},
         refusal("request", "write_export_frame", "framesDir")},
        {"write_export_frame",
         {{"request", {{"framesDir", frames.string()}, {"frameIndex", 0}, {"frameExtension", "png" + kNul + "/../../x"},
                       {"dataUrl", png}}}}, {}, refusal("request", "write_export_frame", "frameExtension")},
        {"write_export_frame_bytes", nullptr, RawBody{{1, 2, 3}, frame_headers(into_frames, "png")},
         "Invalid frames-dir header: `frames-dir` holds a NUL character, which a path cannot contain"},
        {"write_export_frame_bytes", nullptr, RawBody{{1, 2, 3}, frame_headers(frames.string(), "png" + kNul)},
         "Invalid frame-ext header: `frame-ext` holds a NUL character, which a path cannot contain"},
        {"synthesize_speech", {{speech_key, speech}}, {}, refusal("request", "synthesize_speech", "projectPath")},
        {"finish_frame_export", {{"request", {{"job", plain_job}, {"framesDir", dir_into_frames},
                                              {"outputPath", output.string()}, {"frameExtension", "png"}}}}, {},
         refusal("request", "finish_frame_export", "framesDir")},
        {"finish_frame_export", {{"request", {{"job", plain_job}, {"framesDir", frames.string()},
                                              {"outputPath", onto_output}, {"frameExtension", "png"}}}}, {},
         refusal("request", "finish_frame_export", "outputPath")},
    };

    // Taken after the export began, since that run writes only inside the scratch app root.
    const auto before = snapshot(outside_);
    std::set<std::string_view> walked;
    for (const Case& c : cases) {
        walked.insert(c.command);
        // A null args field sends the raw body instead of JSON arguments.
        const Reply reply = c.args.is_null() ? call(CommandMessage{c.command, c.raw, {}})
                                             : call(CommandMessage{c.command, c.args, {}});
        if (!c.expected.empty()) {
            EXPECT_FALSE(reply.ok) << c.command << " answered " << reply.body;
            EXPECT_EQ(reply.body, c.expected) << c.command;
        } else if (c.answers_ok) {
            EXPECT_TRUE(reply.ok) << c.command << ": " << reply.body;
        }
        // Both path_exists cases must answer false, including the one whose whole text normalises
        // to the existing frames folder.
        if (c.command == "path_exists") {
            EXPECT_EQ(reply.body, "false");
        }
        // Only the project written under HOME is listed. It may not carry a thumbnail read through
        // its NUL path.
        if (c.command == "list_project_files") {
            const Json listed = Json::parse(reply.body);
            ASSERT_EQ(listed.size(), 1u);
            EXPECT_FALSE(listed[0].contains("thumbnailDataUrl") && listed[0]["thumbnailDataUrl"].is_string())
                << "the thumbnail was read through a NUL path";
        }
    }
    // Every command in the table must have been walked, so a command added without a case fails
    // here.
    for (const Command& command : command_table()) EXPECT_EQ(walked.count(command.name), 1u) << command.name << " has no case";

    // Nothing under outside_ was created, removed or changed by any case.
    EXPECT_EQ(snapshot(outside_), before);
    EXPECT_EQ(read_file(victim_file_), "the user's own file");
    // Both frame-writing cases and the discard case were refused, so the issued folder still
    // exists and holds no frame.
    EXPECT_TRUE(fs::is_directory(frames)) << "the issued frames folder stays until the export is discarded";
    EXPECT_TRUE(fs::is_empty(frames)) << "no frame was written";
}

} // namespace
} // namespace vr
