// What opening a project and reading a text file answer is bounded by the
// answer's escaped size, not only by each file's: a file of NUL bytes is valid
// UTF-8 and answers as six times its size. Sparse files: no room on the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "scratch.hpp"
#include "storage/answer_size.hpp"
#include "storage/asset_pick.hpp"
#include "storage/commands.hpp"

using namespace vr;
using namespace vr::storage;

namespace {

std::vector<std::string> files_under(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        out.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

void sparse_file(const std::filesystem::path& file, std::uint64_t bytes) {
    { std::ofstream(file.string()); }
    std::filesystem::resize_file(file, bytes);
}

TEST(AnswerSize, CountsEachCharacterAsTheAnswerWritesIt) {
    EXPECT_EQ(json_string_answer_size(""), 2u);
    EXPECT_EQ(json_string_answer_size("ab\xC3\xA9"), 6u);
    EXPECT_EQ(json_string_answer_size("\"\\\n\t\r\b\f"), 2u + 14u);
    EXPECT_EQ(json_string_answer_size(std::string(3, '\0') + "\x1F\x7F"), 2u + 24u + 1u);
    for (const std::string& text : {std::string("a\"b\\c\n\x01\x1F\x7F\xC3\xA9 end"), std::string(10, '\0')})
        EXPECT_EQ(json_string_answer_size(text), Json(text).dump().size()) << text;
}

TEST(AnswerBudget, AProjectWhoseAssetTextsWouldAnswerPast512MBFailsNamingTheAsset) {
    test::ScratchDir scratch;
    const auto dir = scratch.path();
    sparse_file(dir / "small.geojson", std::uint64_t(1) << 20);        // 6 MB of answer
    sparse_file(dir / "nuls.geojson", std::uint64_t(90) << 20);        // 540 MB of answer
    sparse_file(dir / "plain.kml", (std::uint64_t(512) << 20) + 1);     // refused by its size, unread
    auto project = [&](const std::string& second) {
        Json doc = {{"name", "p"},
                    {"assets", Json::array({{{"id", "asset-1"}, {"kind", "geojson"}, {"sourcePath", "small.geojson"}},
                                            {{"id", "asset-2"}, {"kind", "geojson"}, {"sourcePath", second}}})}};
        std::ofstream(dir / "p.skyloom") << doc.dump();
        return open_project_file((dir / "p.skyloom").string());
    };
    for (const std::string second : {"nuls.geojson", "plain.kml"}) {
        auto opened = project(second);
        ASSERT_FALSE(opened.ok()) << second;
        EXPECT_EQ(opened.error(), "The text of the asset " + (dir / second).string() +
                                      " would make the opened project larger than 512 MB, the most that is opened at once");
    }
    auto opened = project("small.geojson");
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(Json::parse(opened.value().document.text)["assets"][1]["sourceText"].get_ref<const std::string&>(),
              std::string(1 << 20, '\0'));
}

TEST(AnswerBudget, ReadTextFileRefusesATextThatWouldAnswerPast512MB) {
    test::ScratchDir scratch;
    sparse_file(scratch / "nuls.txt", std::uint64_t(90) << 20);
    auto refused = read_text_file((scratch / "nuls.txt").string());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The text of " + (scratch / "nuls.txt").string() +
                                   " would make an answer larger than 512 MB, the most that is sent at once");
    sparse_file(scratch / "fits.txt", std::uint64_t(1) << 20);
    auto read = read_text_file((scratch / "fits.txt").string());
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), std::string(1 << 20, '\0'));
}

// The document is counted as the answer writes it, not at its text's size:
// "1e14" (four characters) is written back as "100000000000000.0".
TEST(AnswerBudget, AProjectIsCountedAsItsAnswerWritesIt) {
    test::ScratchDir scratch;
    sparse_file(scratch / "nuls.geojson", std::uint64_t(80) << 20); // 480 MB of answer
    std::string text = R"({"assets":[{"kind":"geojson","sourcePath":"nuls.geojson"}],"heights":[)";
    for (int k = 0; k < 2000000; ++k) text += k ? ",1e14" : "1e14"; // 10 MB of text, 36 MB of answer
    text += "]}";
    std::ofstream(scratch / "numbers.skyloom") << text;
    const std::string project = (scratch / "numbers.skyloom").string();
    auto opened = open_project_file(project);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error(), answer_too_large_text(project));
}

// A save whose project would not open again is refused before it writes
// anything: the file keeps its previous version, which still opens, and the
// assets folder gets no new file. The text names the asset whose text takes
// the project past the budget.
TEST(AnswerBudget, ASaveThatWouldNotOpenAgainIsRefusedBeforeAnythingIsWritten) {
    test::ScratchDir scratch;
    test::ScopedEnv home("HOME", scratch.path().string());
    const std::string project = (scratch / "Tour.skyloom").string();
    auto first = save_project_file({project, "Tour", {{"name", "Tour"},
                                                     {"assets", Json::array({{{"kind", "geojson"},
                                                                              {"name", "roads.geojson"},
                                                                              {"sourceText", R"({"type":"FeatureCollection"})"}}})}}});
    ASSERT_TRUE(first.ok()) << first.error();
    const auto before = files_under(scratch.path());
    std::ifstream in(project);
    const std::string previous((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    const std::string picked(std::uint64_t(50) << 20, '\x01'); // answers 300 MB
    Json document = Json::parse(first.value().document.text);
    for (const char* path : {"/picked/rivers.geojson", "/picked/lakes.geojson"})
        document["assets"].push_back({{"kind", "geojson"}, {"name", "x.geojson"}, {"sourcePath", path}, {"sourceText", picked}});
    auto refused = save_project_file({project, "Tour", std::move(document)});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The text of the asset /picked/lakes.geojson would make the opened project larger than 512 MB, "
                               "the most that is opened at once");

    EXPECT_EQ(files_under(scratch.path()), before);
    std::ifstream again(project);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), previous);
    auto reopened = open_project_file(project);
    ASSERT_TRUE(reopened.ok()) << reopened.error();
    EXPECT_EQ(reopened.value().document.text, first.value().document.text);
}

// The other commands that hand files to the page keep the same budget: the
// texts of one pick add up, and a data URL is refused by the file's size
// before the file is read.
TEST(AnswerBudget, PickedTextsAddUpAndLargeDataUrlsAreRefusedUnread) {
    test::ScratchDir scratch;
    sparse_file(scratch / "a.geojson", std::uint64_t(50) << 20); // answers 300 MB
    sparse_file(scratch / "b.geojson", std::uint64_t(50) << 20);
    AnswerBudget budget;
    const std::string project = (scratch / "Tour.skyloom").string();
    auto first = picked_file_to_asset((scratch / "a.geojson").string(), project, budget);
    ASSERT_TRUE(first.ok()) << first.error();
    auto second = picked_file_to_asset((scratch / "b.geojson").string(), project, budget);
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error(), answer_too_large_text((scratch / "b.geojson").string()));

    sparse_file(scratch / "huge.shp", std::uint64_t(400) << 20); // a 533 MB data URL
    AnswerBudget fresh;
    auto shape = picked_file_to_asset((scratch / "huge.shp").string(), project, fresh);
    ASSERT_FALSE(shape.ok());
    EXPECT_EQ(shape.error(), answer_too_large_text((scratch / "huge.shp").string()));

    sparse_file(scratch / "huge.mp3", std::uint64_t(400) << 20);
    auto audio = read_audio_asset_data_url({(scratch / "huge.mp3").string()});
    ASSERT_FALSE(audio.ok());
    EXPECT_EQ(audio.error(), answer_too_large_text((scratch / "huge.mp3").string()));
}

} // namespace
