// Opening writes each vector asset's text into the answer straight from its
// file, a piece at a time, so that the text is never held beside its copy:
// pieces end on whole characters, escapes are the library's, and a file that
// is not UTF-8 is refused wherever its fault lies.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "scratch.hpp"
#include "storage/commands.hpp"
#include "storage/json_writer.hpp"

using namespace vr;
using namespace vr::storage;

namespace {

// Characters of one to four bytes and every kind of escape, in 13 bytes: a
// length prime to any piece size, so that pieces end inside characters.
const std::string kMixed = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\xA9\n\"\x01";

std::string repeated(const std::string& unit, std::size_t bytes) {
    std::string out;
    while (out.size() < bytes) out += unit;
    return out;
}

} // namespace

TEST(AnswerWriter, WritesAStringsCharactersAsTheLibraryWritesTheString) {
    std::string controls;
    for (char c = 0; c < 0x20; ++c) controls += c;
    for (const std::string& text : {controls, std::string("quote \" backslash \\\\ slash / del \x7F"), kMixed,
                                    repeated(kMixed, 10000)}) {
        std::string whole;
        AnswerWriter out(whole, 1 << 20);
        out.character('"');
        out.characters(text);
        out.character('"');
        EXPECT_EQ(whole, Json(text).dump()) << text;

        // Written in two pieces, each of whole characters, it reads the same.
        std::string pieces;
        AnswerWriter again(pieces, 1 << 20);
        const std::size_t cut = text.size() / 2 / kMixed.size() * kMixed.size();
        again.character('"');
        again.characters(std::string_view(text).substr(0, cut));
        again.characters(std::string_view(text).substr(cut));
        again.character('"');
        EXPECT_EQ(pieces, whole);
    }
}

TEST(JsonStringCharacters, EscapesAroundTheEdgeOfTheGatheredBytesAreTheLibrarys) {
    // Plain runs that end just short of, on and past the 4,096 bytes gathered
    // before they are handed over, each followed by escapes long and short;
    // and runs of escapes alone, behind a few plain bytes, that meet that
    // edge at every alignment.
    std::vector<std::string> texts;
    for (std::size_t plain = 4085; plain <= 4100; ++plain)
        for (const std::string tail : {"\x0b", "\"", "\x0b\x0b\x0b", "\n\x01\\\x1f\""})
            texts.push_back(std::string(plain, 'a') + tail + "z");
    for (std::size_t lead = 0; lead < 6; ++lead)
        for (const std::string unit : {"\x0b", "\x0b\t"}) texts.push_back(std::string(lead, 'a') + repeated(unit, 9000));
    for (const std::string& text : texts) {
        std::string written = "\"";
        put_json_string_characters(text, [&](const char* bytes, std::size_t count) { written.append(bytes, count); });
        written += '"';
        EXPECT_EQ(written, Json(text).dump()) << text.size() << " bytes, ending " << Json(text.substr(text.size() - 8)).dump();
    }
}

TEST(OpenedAssetText, IsWrittenFromItsFileAcrossPiecesOrRefusedWhenNotUtf8) {
    test::ScratchDir scratch;
    const std::string mixed = repeated(kMixed, 2'600'000); // beyond two pieces
    struct Case {
        const char* what;
        std::string text;
        bool utf8;
    };
    const Case cases[] = {
        {"characters cut at every piece's end", mixed, true},
        {"a character cut short at the end", mixed + "\xE2\x82", false},
        {"a lone continuation byte far in", repeated("x", 2'000'000) + "\x80" + mixed, false},
        {"a byte that begins no character", repeated("x", 1 << 20) + "\xFF" + mixed, false},
    };
    for (const Case& c : cases) {
        std::ofstream(scratch / "layer.geojson", std::ios::binary) << c.text;
        std::ofstream(scratch / "p.skyloom")
            << R"({"name":"p","assets":[{"kind":"geojson","sourcePath":"layer.geojson"}],"zoom":1e3})";
        auto opened = open_project_file((scratch / "p.skyloom").string());
        if (!c.utf8) {
            ASSERT_FALSE(opened.ok()) << c.what;
            EXPECT_EQ(opened.error(), "stream did not contain valid UTF-8") << c.what;
            continue;
        }
        ASSERT_TRUE(opened.ok()) << c.what << ": " << opened.error();
        const std::string& answer = opened.value().document.text;
        const Json document = Json::parse(answer);
        EXPECT_EQ(document["assets"][0]["sourceText"].get_ref<const std::string&>(), c.text) << c.what;
        EXPECT_EQ(answer, document.dump()) << c.what << ": the answer is not written as the library writes it";
    }
}
