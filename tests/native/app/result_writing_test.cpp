// How outcomes become answers: record keys in their fixed order, optional
// values as null, floats with a fraction part, error texts unchanged.
#include <gtest/gtest.h>

#include <limits>

#include "app/result_writing.hpp"

namespace vr {
namespace {

// Wraps the value in a successful Outcome and converts it with to_reply; EXPECT rather than ASSERT
// lets the body still be returned, so the caller's comparison shows what was written.
template <class T>
std::string ok_text(const T& value) {
    const Reply reply = to_reply(Outcome<T>(value));
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.body;
}

// Record keys follow the fields' declaration order rather than being sorted, empty strings stay
// "", nullopt becomes null and an empty vector becomes [].
TEST(ResultWriting, RecordsInFieldOrderWithNullsForAbsentValues) {
    EXPECT_EQ(ok_text(FrameExportSession{"", "/out/a.mp4", 90, "jpg", true, "s-1"}),
              R"({"framesDir":"","outputPath":"/out/a.mp4","totalFrames":90,"frameExtension":"jpg","streaming":true,"sessionId":"s-1"})");
    EXPECT_EQ(ok_text(PickedAsset{"a.png", "/p/a.png", "image", "2 KB", std::nullopt, std::nullopt}),
              R"({"fileName":"a.png","path":"/p/a.png","kind":"image","sizeLabel":"2 KB","sourceText":null,"sourceDataUrl":null})");
    EXPECT_EQ(ok_text(std::vector<ProjectListEntry>{{"/p/x.skyloom", "x.skyloom", 1700000000, std::nullopt}}),
              R"([{"path":"/p/x.skyloom","fileName":"x.skyloom","modified":1700000000,"thumbnailDataUrl":null}])");
    EXPECT_EQ(ok_text(std::vector<ProjectListEntry>{}), "[]");
    EXPECT_EQ(ok_text(ExportResult{"/o.mp4", "Exported /o.mp4"}), R"({"path":"/o.mp4","message":"Exported /o.mp4"})");
}

TEST(ResultWriting, NestedRecordsAndFloatForms) {
    // The four durations cover each float form: 120.0 keeps its ".0", nullopt and infinity both
    // become null, and 2.5 stays 2.5; quotes inside a string are escaped and nested items keep
    // their own field order.
    OnlineAudioItem whole{"1", "Rain", std::nullopt, 120.0, "https://a", std::nullopt, "by", std::nullopt, std::nullopt, "sound-effect"};
    OnlineAudioItem unknown = whole;
    unknown.duration = std::nullopt;
    OnlineAudioItem not_finite = whole;
    not_finite.duration = std::numeric_limits<double>::infinity();
    OnlineAudioItem fraction = whole;
    fraction.duration = 2.5;
    fraction.creator = "A \"B\"";
    const std::string text = ok_text(OnlineAudioPage{3, 1, 1, {whole, unknown, not_finite, fraction}});
    EXPECT_EQ(text,
              R"({"resultCount":3,"pageCount":1,"page":1,"items":[)"
              R"({"id":"1","title":"Rain","creator":null,"duration":120.0,"audioUrl":"https://a","landingUrl":null,"license":"by","licenseUrl":null,"attribution":null,"category":"sound-effect"},)"
              R"({"id":"1","title":"Rain","creator":null,"duration":null,"audioUrl":"https://a","landingUrl":null,"license":"by","licenseUrl":null,"attribution":null,"category":"sound-effect"},)"
              R"({"id":"1","title":"Rain","creator":null,"duration":null,"audioUrl":"https://a","landingUrl":null,"license":"by","licenseUrl":null,"attribution":null,"category":"sound-effect"},)"
              R"({"id":"1","title":"Rain","creator":"A \"B\"","duration":2.5,"audioUrl":"https://a","landingUrl":null,"license":"by","licenseUrl":null,"attribution":null,"category":"sound-effect"}]})");
    // A default page writes zero counts and an empty item array.
    EXPECT_EQ(ok_text(OnlineAudioPage{}), R"({"resultCount":0,"pageCount":0,"page":0,"items":[]})");
}

TEST(ResultWriting, FreeFormValuesHaveSortedKeysAndPlainValuesTheirJsonForm) {
    // Free-form Json has its keys sorted by byte value at every level, so "Z" precedes "a" and
    // "aa" follows "a"; likewise "E" < "e" < "é", since é's UTF-8 bytes sort above ASCII.
    Json document = Json::parse(R"({"b":1,"a":{"z":[],"Z":"北京","aa":null,"a":true}})");
    EXPECT_EQ(ok_text(document), R"({"a":{"Z":"北京","a":true,"aa":null,"z":[]},"b":1})");
    // A document already written goes into its record as it stands, the
    // record's other fields put in front of it.
    const std::string project =
        R"({"path":"/p.skyloom","fileName":"p.skyloom","name":"P","notice":null,"document":{"b":1,"a":2}})";
    // A WrittenJson document is inserted verbatim, its own keys left unsorted, after the record's
    // other fields; ok_text and a direct to_reply give the same body.
    EXPECT_EQ(ok_text(ProjectFile{"/p.skyloom", "p.skyloom", "P", WrittenJson(R"({"b":1,"a":2})"), std::nullopt}), project);
    EXPECT_EQ(to_reply(Outcome<ProjectFile>(
                           ProjectFile{"/p.skyloom", "p.skyloom", "P", WrittenJson(R"({"b":1,"a":2})"), std::nullopt}))
                  .body,
              project);
    // An optional record holding a value is written as the record, with its notice string escaped;
    // an empty optional gives "null" and still counts as success.
    EXPECT_EQ(to_reply(Outcome<std::optional<ProjectFile>>(
                           ProjectFile{"/p.skyloom", "p.skyloom", "P", WrittenJson("[]"), "Look \"first\""}))
                  .body,
              R"({"path":"/p.skyloom","fileName":"p.skyloom","name":"P","notice":"Look \"first\"","document":[]})");
    EXPECT_EQ(to_reply(Outcome<std::optional<ProjectFile>>(std::optional<ProjectFile>())).body, "null");
    EXPECT_EQ(ok_text(Json::parse(R"({"é":1,"e":2,"E":3})")), R"({"E":3,"e":2,"é":1})");
    EXPECT_EQ(ok_text(std::string("line\nbreak \"q\"")), R"("line\nbreak \"q\"")");
    EXPECT_EQ(ok_text(std::optional<std::string>{}), "null");
    EXPECT_EQ(ok_text(std::optional<ProjectFile>{}), "null");
    // Unit writes as null, and to_reply also takes a bare bool.
    EXPECT_EQ(ok_text(Unit{}), "null");
    EXPECT_EQ(to_reply(true).body, "true");
    EXPECT_EQ(to_reply(false).body, "false");
}

TEST(ResultWriting, ErrorTextsPassUnchangedAndUnwritableValuesGiveAJsonError) {
    // Error text with quotes, a newline and non-ASCII characters must come back byte for byte, not
    // JSON-encoded.
    const std::string text = "Export canceled \"x\"\n第二行";
    const Reply failed = to_reply(Outcome<Unit>(fail(text)));
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.body, text);

    // A path ending in byte 0xff is not valid UTF-8, so writing fails and the reply becomes an
    // error; rfind with position 0 checks only the prefix.
    const Reply bad = to_reply(Outcome<SavedAsset>(SavedAsset{"/bad\xff", "1 B"}));
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.body.rfind("JSON error: ", 0), 0u) << bad.body;
}

} // namespace
} // namespace vr
