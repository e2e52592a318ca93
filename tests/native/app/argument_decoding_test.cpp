// The texts a failed argument read rejects a call with, as the interface and
// outside callers see them, and the values a successful read produces.
#include <gtest/gtest.h>

#include <cmath>

#include "app/argument_decoding.hpp"
#include "call_helpers.hpp"

namespace vr {
namespace {

using testing_support::call;
using testing_support::parsed;

// Small valid pieces to build requests from.
const std::string settings = R"({"resolution":"1280x720","fps":30,"format":"mp4-h264"})";
// One keyframe in object form carrying all ten fields, easing included; the array-shaped job
// further down lists the same values by position in this same order.
const std::string keyframe =
    R"({"id":"k1","time":0,"name":"A","lon":1,"lat":2,"height":3,"heading":4,"pitch":5,"roll":6,"easing":"linear"})";
// One audio clip with all seven fields; the shape test below expects its duration of 2 to come
// back from both the object and the array spelling.
const std::string clip =
    R"({"sourcePath":"/a.mp3","start":0,"duration":2,"offset":0,"volume":1,"fadeIn":0,"fadeOut":0})";
// A complete, valid ExportJob with no audioClips key, since audioClips is defaulted; it sits
// beside a faulty sibling field so that only that sibling's error can appear.
const std::string job = R"({"settings":)" + settings + R"(,"keyframes":[)" + keyframe + R"(],"duration":2,"capturedAt":"t"})";

// Builds a job whose settings always hold resolution "1x1" and format, then appends extra_settings
// verbatim, so that text must start with a comma. For example, job_with(R"(,"fps":-1)") yields
// {"settings":{"resolution":"1x1","format":"mp4-h264","fps":-1},"keyframes":[],"duration":2,"capturedAt":"t"}.
// fps is not in the base text, so every caller supplies it; rest replaces everything after
// settings.
std::string job_with(const std::string& extra_settings, const std::string& rest = R"("keyframes":[],"duration":2,"capturedAt":"t")") {
    return R"({"settings":{"resolution":"1x1","format":"mp4-h264")" + extra_settings + "}," + rest + "}";
}

// One call and the exact text its rejection must carry; arguments is raw JSON text handed to call
// unparsed.
struct Case {
    std::string command;
    std::string arguments;
    std::string rejection;
};

// Checks both that the reply failed and that its body matches word for word, and tags each failure
// with the command and arguments so that a broken row can be found in a long table. EXPECT rather
// than ASSERT lets every row run even after one fails.
void expect_rejections(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        const Reply reply = call(c.command, c.arguments);
        EXPECT_FALSE(reply.ok) << c.command << " " << c.arguments;
        EXPECT_EQ(reply.body, c.rejection) << c.command << " " << c.arguments;
    }
}

// A key is found only under its exact name in an object: an array, null, a differently cased
// "Path", or "request" where enqueue_export wants "job" all count as missing. A key that is
// present but holds the wrong type reports the type instead. Every message has the form "invalid
// args `key` for command `cmd`: detail".
TEST(ArgumentDecoding, FindingTheArgumentUnderItsKey) {
    expect_rejections({
        {"enqueue_export", R"({"request":)" + job + "}",
         "invalid args `job` for command `enqueue_export`: command enqueue_export missing required key job"},
        {"read_text_file", "[]", "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
        {"read_text_file", "null", "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
        {"read_text_file", R"({"Path":"/x"})", "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
        {"read_text_file", R"({"path":null})", "invalid args `path` for command `read_text_file`: invalid type: null, expected a string"},
        {"read_text_file", R"({"path":["/x"]})", "invalid args `path` for command `read_text_file`: invalid type: sequence, expected a string"},
        {"pick_export_output_path", "{}",
         "invalid args `format` for command `pick_export_output_path`: command pick_export_output_path missing required key format"},
        {"download_label_pack_preset", R"({"presetId":5})",
         "invalid args `presetId` for command `download_label_pack_preset`: invalid type: integer `5`, expected a string"},
        {"begin_frame_export", R"({"request":7})",
         "invalid args `request` for command `begin_frame_export`: invalid type: integer `7`, expected struct BeginFrameExportRequest"},
        {"begin_frame_export", R"({"request":null})",
         "invalid args `request` for command `begin_frame_export`: invalid type: null, expected struct BeginFrameExportRequest"},
        {"begin_frame_export", R"({"request":"job"})",
         "invalid args `request` for command `begin_frame_export`: invalid type: string \"job\", expected struct BeginFrameExportRequest"},
    });
}

// A bytes payload has no keys, so a command that reads a named key rejects it with its own message
// rather than a missing-key one.
TEST(ArgumentDecoding, RawBodyForACommandThatReadsAKey) {
    const Reply reply = call(CommandMessage{"read_text_file", RawBody{{1, 2}, {}}, {}});
    EXPECT_EQ(reply.body,
              "invalid args `path` for command `read_text_file`: command read_text_file expected a value for key path but the "
              "IPC call used a bytes payload");
}

// u32 fields take only JSON integers from 0 to 4294967295. Anything written with a fraction or
// exponent is a float and is refused even when whole: 30.0 and 3e1 both report `30.0`. -0 counts
// as a float in every spelling, array form included. 4294967296 is one past the maximum, so it is
// an invalid value, not an invalid type. A 23-digit integer is too big for the integer readers and
// is reported as the float 1e23.
TEST(ArgumentDecoding, ExportRecords) {
    // The prefix every begin_frame_export rejection shares; each case's expected text appends only
    // the innermost detail.
    const std::string begin = "invalid args `request` for command `begin_frame_export`: ";
    // Precedence rules these rows fix: only the innermost failure is reported, whatever keyframe
    // it sits in. Of two bad fields, the one whose key sorts first wins. A bad present field beats
    // an absent required one. In array form, the number after "invalid length" is the position of
    // the first required element that is missing. So [settings,[]] reports 3: keyframes fills 1,
    // defaulted audioClips covers 2, and duration at 3 is absent. Extra elements report "fewer
    // elements".
    expect_rejections({
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":30.0)") + "}}",
         begin + "invalid type: floating point `30.0`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":3e1)") + "}}",
         begin + "invalid type: floating point `30.0`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":29.97)") + "}}",
         begin + "invalid type: floating point `29.97`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":-1)") + "}}",
         begin + "invalid value: integer `-1`, expected u32"},
        // A negative zero is a floating-point value, in every spelling.
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":-0)") + "}}",
         begin + "invalid type: floating point `-0.0`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps": -0 )") + "}}",
         begin + "invalid type: floating point `-0.0`, expected u32"},
        {"begin_frame_export", R"({"request":[[["1x1",-0,"mp4-h264"],[],[],2,"t"]]})",
         begin + "invalid type: floating point `-0.0`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":-0e0)") + "}}",
         begin + "invalid type: floating point `-0.0`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":4294967296)") + "}}",
         begin + "invalid value: integer `4294967296`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":true)") + "}}",
         begin + "invalid type: boolean `true`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":"30")") + "}}",
         begin + "invalid type: string \"30\", expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":99999999999999999999999)") + "}}",
         begin + "invalid type: floating point `1e23`, expected u32"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":30,"frameFormat":5)") + "}}",
         begin + "invalid type: integer `5`, expected a string"},
        // audioClips is defaulted: absent is fine, null is not.
        {"begin_frame_export",
         R"({"request":{"job":)" + job_with(R"(,"fps":30)", R"("keyframes":[],"audioClips":null,"duration":2,"capturedAt":"t")") + "}}",
         begin + "invalid type: null, expected a sequence"},
        {"begin_frame_export", R"({"request":{"job":)" + job_with(R"(,"fps":30)", R"("duration":2,"capturedAt":"t")") + "}}",
         begin + "missing field `keyframes`"},
        // The innermost failure only, whichever keyframe it is.
        {"begin_frame_export",
         R"({"request":{"job":)" +
             job_with(R"(,"fps":30)", R"("keyframes":[)" + keyframe +
                                          R"(,{"id":"k2","time":0,"name":"B","lon":1,"lat":2,"height":3,"heading":4,"pitch":5,"roll":6}],"duration":2,"capturedAt":"t")") +
             "}}",
         begin + "missing field `easing`"},
        // Two bad fields: the one whose key sorts first (duration < settings).
        {"begin_frame_export", R"({"request":{"job":{"settings":1,"keyframes":[],"duration":"x","capturedAt":"t"}}})",
         begin + "invalid type: string \"x\", expected f64"},
        // A bad present field wins over an absent required one.
        {"begin_frame_export", R"({"request":{"job":{"settings":)" + settings + R"(,"keyframes":[],"duration":null}}})",
         begin + "invalid type: null, expected f64"},
        {"begin_frame_export", R"({"request":{"job":{"settings":)" + settings + R"(,"keyframes":[],"audioClips":[)" +
                                   R"({"sourcePath":"/a","start":0,"duration":1,"offset":0,"volume":"1","fadeIn":0,"fadeOut":0}],"duration":1,"capturedAt":"t"}}})",
         begin + "invalid type: string \"1\", expected f64"},
        {"begin_frame_export", R"({"request":[]})", begin + "invalid length 0, expected struct BeginFrameExportRequest with 1 element"},
        {"begin_frame_export", R"({"request":[)" + job + ",1]}", begin + "invalid length 2, expected fewer elements in array"},
        {"begin_frame_export", R"({"request":[[)" + settings + R"(,[],[],2]]})",
         begin + "invalid length 4, expected struct ExportJob with 5 elements"},
        {"begin_frame_export", R"({"request":[[)" + settings + R"(,[]]]})",
         begin + "invalid length 3, expected struct ExportJob with 5 elements"},
        {"begin_frame_export", R"({"request":[[["1x1",30,"mp4-h264"],[],[],2,"t"]]})",
         begin + "invalid length 3, expected struct ExportSettings with 5 elements"},
        {"enqueue_export", R"({"job":{"settings":)" + settings + R"(,"keyframes":{},"duration":2,"capturedAt":"t"}})",
         "invalid args `job` for command `enqueue_export`: invalid type: map, expected a sequence"},
        {"discard_frame_export", R"({"request":{"FramesDir":"/f","outputPath":"/o"}})",
         "invalid args `request` for command `discard_frame_export`: missing field `framesDir`"},
        {"finish_frame_export", R"({"request":{"job":)" + job + R"(,"framesDir":"/f","outputPath":"/o"}})",
         "invalid args `request` for command `finish_frame_export`: missing field `frameExtension`"},
        {"finish_frame_export", R"({"request":{"job":)" + job + R"(,"framesDir":"/f","outputPath":null,"frameExtension":"png"}})",
         "invalid args `request` for command `finish_frame_export`: invalid type: null, expected a string"},
        {"write_export_frame", R"({"request":{"framesDir":"/f","frameIndex":-1,"frameExtension":"png","dataUrl":"d"}})",
         "invalid args `request` for command `write_export_frame`: invalid value: integer `-1`, expected u32"},
        {"write_export_frame", R"({"request":{"framesDir":"/f","frameIndex":3.0,"frameExtension":"png","dataUrl":"d"}})",
         "invalid args `request` for command `write_export_frame`: invalid type: floating point `3.0`, expected u32"},
        {"fit_narration_duration", R"({"request":{"projectPath":"/p","sourcePath":"/s","actualDuration":1}})",
         "invalid args `request` for command `fit_narration_duration`: missing field `targetDuration`"},
    });
}

// SaveProjectRequest takes path, name, document in that order, so ["/p","A"] lacks document and
// reports 2 against 3 elements. Too long an array gets the "fewer elements" text instead of a
// count.
TEST(ArgumentDecoding, ProjectAndAssetRecords) {
    expect_rejections({
        {"save_project_file", R"({"request":{"path":"/p","document":{}}})",
         "invalid args `request` for command `save_project_file`: missing field `name`"},
        {"save_project_file", R"({"request":{"path":5,"name":"A","document":{}}})",
         "invalid args `request` for command `save_project_file`: invalid type: integer `5`, expected a string"},
        {"save_project_file", R"({"request":["/p","A"]})",
         "invalid args `request` for command `save_project_file`: invalid length 2, expected struct SaveProjectRequest with 3 elements"},
        {"save_project_file_as", R"({"request":{"name":"A"}})",
         "invalid args `request` for command `save_project_file_as`: missing field `document`"},
        {"store_cloud_geojson_asset", R"({"request":{"projectPath":"/p","provider":"x","fileName":"f","sourceText":{"type":"FeatureCollection"}}})",
         "invalid args `request` for command `store_cloud_geojson_asset`: invalid type: map, expected a string"},
        {"store_project_vector_asset", R"({"request":{"projectPath":"/p","provider":"x","fileName":"f"}})",
         "invalid args `request` for command `store_project_vector_asset`: missing field `sourceText`"},
        {"store_project_binary_asset", R"({"request":["/p","f","image"]})",
         "invalid args `request` for command `store_project_binary_asset`: invalid length 3, expected struct StoreProjectBinaryAssetRequest with 4 elements"},
        {"store_imported_audio_asset", R"({"request":{"projectPath":"/p","fileName":"f.mp3"}})",
         "invalid args `request` for command `store_imported_audio_asset`: missing field `dataUrl`"},
        {"read_audio_asset_data_url", R"({"request":[]})",
         "invalid args `request` for command `read_audio_asset_data_url`: invalid length 0, expected struct ReadAudioAssetRequest with 1 element"},
        {"read_audio_asset_data_url", R"({"request":["/a","/b"]})",
         "invalid args `request` for command `read_audio_asset_data_url`: invalid length 2, expected fewer elements in array"},
    });
}

// clientId and clientSecret may be left out, in which case they become empty strings, as the
// defaulted-field test shows. A null in their place is still refused as a non-string. Three search
// elements report a count of 6 because pageSize, the fourth, is required.
TEST(ArgumentDecoding, WebServiceRecords) {
    const std::string search = "invalid args `request` for command `search_online_audio`: ";
    expect_rejections({
        {"search_online_audio", R"({"request":{"query":"q","category":"sound-effect","pageSize":24}})", search + "missing field `page`"},
        {"search_online_audio", R"({"request":{"query":"q","category":"c","page":1,"pageSize":24,"clientId":null}})",
         search + "invalid type: null, expected a string"},
        {"search_online_audio", R"({"request":{"query":"q","category":"c","page":1,"pageSize":24,"clientSecret":null}})",
         search + "invalid type: null, expected a string"},
        {"search_online_audio", R"({"request":["q","c",1]})", search + "invalid length 3, expected struct OnlineAudioSearchRequest with 6 elements"},
        {"search_online_audio", R"({"request":["q","c",1,24,"","",""]})", search + "invalid length 7, expected fewer elements in array"},
        {"download_online_audio", R"({"request":["/p","openverse","id","c"]})",
         "invalid args `request` for command `download_online_audio`: invalid length 4, expected struct DownloadOnlineAudioRequest with 7 elements"},
        {"synthesize_speech", R"({"request":["/p","minimax-speech","k","https://e","m","v","t",1,1,1]})",
         "invalid args `request` for command `synthesize_speech`: invalid length 10, expected struct SynthesizeSpeechRequest with 11 elements"},
        {"run_ai_agent_turn", R"({"request":{"providerUrl":"u","apiKey":"k","model":"m","messages":[],"tools":{}}})",
         "invalid args `request` for command `run_ai_agent_turn`: invalid type: map, expected a sequence"},
        {"run_ai_agent_turn", R"({"request":{"providerUrl":"u","apiKey":"k","model":"m","messages":null,"tools":[]}})",
         "invalid args `request` for command `run_ai_agent_turn`: invalid type: null, expected a sequence"},
        {"generate_ai_video_plan", R"({"request":{"providerUrl":"u","apiKey":"k","model":"m","prompt":"p"}})",
         "invalid args `request` for command `generate_ai_video_plan`: missing field `projectContext`"},
        {"append_ai_process_log", R"({"request":{"projectPath":"/p","sessionId":"s"}})",
         "invalid args `request` for command `append_ai_process_log`: missing field `event`"},
        {"fetch_osm_overpass", R"({"request":{}})", "invalid args `request` for command `fetch_osm_overpass`: missing field `query`"},
    });
}

// Decodes straight through decode_argument under a fixed command name, skipping call, so the typed
// value can be inspected. T must be default-constructible.
template <class T>
T decoded(const std::string& key, const std::string& arguments) {
    auto result = decode_argument<T>("cmd", key, parsed(arguments));
    // A failed decode records a non-fatal failure carrying the error text. A default T is then
    // returned so the test's later checks fail visibly instead of reading an empty result.
    if (!result) ADD_FAILURE() << result.error();
    return result ? result.value() : T{};
}

// Both shapes must produce equal fields. The object form ignores unknown keys such as
// overlayTracks and screenTracks whatever they hold, and the five-element array has no slot for
// them.
TEST(ArgumentDecoding, ObjectAndArrayShapesGiveTheSameExportJob) {
    const auto from_object = decoded<ExportJob>("job", R"({"job":{"settings":{"resolution":"2560x1440","fps":60,"format":"webm-vp9",
        "frameFormat":null,"outputPath":""},"keyframes":[)" + keyframe + R"(],"overlayTracks":[1,{"x":null}],"screenTracks":"any",
        "audioClips":[)" + clip + R"(],"duration":12,"capturedAt":" 2026 "}})");
    const auto from_array = decoded<ExportJob>("job", R"({"job":[["2560x1440",60,"webm-vp9",null,""],[["k1",0,"A",1,2,3,4,5,6,"linear"]],
        [["/a.mp3",0,2,0,1,0,0]],12," 2026 "]})");
    // Runs the same checks on both decodes, so any field that differs between the shapes fails
    // here.
    for (const ExportJob* j : {&from_object, &from_array}) {
        EXPECT_EQ(j->settings.resolution, "2560x1440");
        EXPECT_EQ(j->settings.fps, 60u);
        // null leaves frameFormat without a value, while outputPath's "" is a present empty
        // string; the two must not be confused.
        EXPECT_FALSE(j->settings.frameFormat.has_value());
        ASSERT_TRUE(j->settings.outputPath.has_value());
        EXPECT_EQ(*j->settings.outputPath, "");
        ASSERT_EQ(j->keyframes.size(), 1u);
        EXPECT_EQ(j->keyframes[0].easing, "linear");
        EXPECT_EQ(j->keyframes[0].roll, 6.0);
        ASSERT_EQ(j->audioClips.size(), 1u);
        EXPECT_EQ(j->audioClips[0].duration, 2.0);
        EXPECT_EQ(j->duration, 12.0);
        EXPECT_EQ(j->capturedAt, " 2026 "); // strings are taken as sent
    }
}

// fps 4294967295 is the u32 maximum and is accepted, one below the rejected 4294967296. A negative
// duration and an empty capturedAt also pass, since decoding checks type only.
TEST(ArgumentDecoding, AbsentOptionalAndDefaultedFields) {
    const auto job_value = decoded<ExportJob>("job", R"({"job":{"settings":{"resolution":"1x1","fps":4294967295,"format":"f"},
        "keyframes":[],"duration":-2.5,"capturedAt":""}})");
    EXPECT_TRUE(job_value.audioClips.empty());
    EXPECT_FALSE(job_value.settings.frameFormat.has_value());
    EXPECT_FALSE(job_value.settings.outputPath.has_value());
    EXPECT_EQ(job_value.settings.fps, 4294967295u);

    // Only query, category, page and pageSize are given; the two client fields left off come back
    // empty.
    const auto search = decoded<OnlineAudioSearchRequest>("request", R"({"request":["q","sound-effect",1,24]})");
    EXPECT_EQ(search.clientId, "");
    EXPECT_EQ(search.clientSecret, "");
    EXPECT_EQ(search.pageSize, 24u);

    // Five of the seven positions are given: the fifth fills fileName, and clientSecret, left off,
    // defaults to empty.
    const auto download = decoded<DownloadOnlineAudioRequest>("request", R"({"request":["/p","openverse","id","c","Title"]})");
    EXPECT_EQ(download.fileName, "Title");
    EXPECT_EQ(download.clientSecret, "");

    // A null path in array form decodes to no value, and document keeps whatever JSON it receives.
    const auto save = decoded<SaveProjectRequest>("request", R"({"request":[null,"A",{}]})");
    EXPECT_FALSE(save.path.has_value());
    EXPECT_TRUE(save.document.is_object());
    // document accepts JSON null as a value, and a path omitted from object form is likewise
    // absent.
    const auto save_null_doc = decoded<SaveProjectRequest>("request", R"({"request":{"name":"A","document":null}})");
    EXPECT_TRUE(save_null_doc.document.is_null());
    EXPECT_FALSE(save_null_doc.path.has_value());
}

// f64 fields accept integer literals. pitch is the u64 maximum, whose nearest double is 2^64; the
// expected literal rounds to that same double, so the equality holds.
TEST(ArgumentDecoding, IntegersForFloatsAndAnyJsonValues) {
    const auto speech = decoded<SynthesizeSpeechRequest>("request", R"({"request":{"projectPath":"/p","provider":"minimax-speech",
        "apiKey":"k","endpoint":"https://e","model":"m","voice":"v","text":"t","speed":1,"volume":2,"pitch":18446744073709551615,
        "fileName":"a.mp3"}})");
    EXPECT_EQ(speech.speed, 1.0);
    EXPECT_EQ(speech.volume, 2.0);
    EXPECT_EQ(speech.pitch, 18446744073709551615.0);

    // messages is a sequence of arbitrary JSON values, kept element by element whatever their
    // types.
    const auto turn = decoded<AiAgentTurnRequest>("request", R"({"request":{"providerUrl":"u","apiKey":"k","model":"m",
        "messages":[null,1,"x",{"role":"user"}],"tools":[]}})");
    ASSERT_EQ(turn.messages.size(), 4u);
    EXPECT_TRUE(turn.messages[0].is_null());
    EXPECT_EQ(turn.messages[3]["role"], "user");

    // projectContext is the fifth position and takes any JSON value, null included.
    const auto plan = decoded<AiVideoPlanRequest>("request", R"({"request":["u","k","m","p",null]})");
    EXPECT_TRUE(plan.projectContext.is_null());
    // event takes any JSON value, here a plain number.
    const auto log = decoded<AppendAiProcessLogRequest>("request", R"({"request":{"projectPath":"/p","sessionId":"s","event":3.5}})");
    EXPECT_EQ(log.event, 3.5);
}

TEST(ArgumentDecoding, NegativeZeroKeepsItsSign) {
    // Traced by position: -0 gives start a negative zero, 1e-0 gives 1, -0E2 gives a negative zero
    // volume, plain 0 stays positive and the final -0 stays negative. The quoted "-0" inside
    // sourcePath is left as text.
    const auto clip = decoded<ExportAudioClip>("request", R"({"request":[" -0 \"-0\" ",-0,1e-0,-0.5,-0E2,0,-0]})");
    EXPECT_EQ(clip.sourcePath, " -0 \"-0\" ");
    EXPECT_TRUE(clip.start == 0 && std::signbit(clip.start));
    EXPECT_EQ(clip.duration, 1.0);
    EXPECT_EQ(clip.offset, -0.5);
    EXPECT_TRUE(std::signbit(clip.volume));
    EXPECT_FALSE(std::signbit(clip.fadeIn));
    EXPECT_TRUE(std::signbit(clip.fadeOut));
    Json value;
    std::string error;
    // A leading zero is still refused after a minus sign, so -01 fails to parse at all.
    EXPECT_FALSE(parse_arguments(R"({"a":-01})", value, error)); // still no leading zeros
}

// For repeated keys the last value wins, both at the top level and inside a record. The earlier
// "query":1 would be a type error, yet it is overwritten before typed decoding and no rejection
// follows.
TEST(ArgumentDecoding, RepeatedKeyKeepsItsLastValue) {
    const auto path = decoded<std::string>("path", R"({"path":"/first","path":"/second"})");
    EXPECT_EQ(path, "/second");
    // A repeated field: last value, no "duplicate field" rejection.
    const auto request = decoded<OverpassRequest>("request", R"({"request":{"query":1,"query":"[out:json];"}})");
    EXPECT_EQ(request.query, "[out:json];");
}

} // namespace
} // namespace vr
