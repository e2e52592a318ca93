// The online audio download and the AI process log write into a project's
// assets folder through its real folders only: a project folder received
// from an archive or another user, whose assets folder or a folder on the
// way is a link leading elsewhere, is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "mock_server.hpp"
#include "services/commands.hpp"
#include "services/online_audio.hpp"

using namespace vr;
using namespace vr::test;
namespace fs = std::filesystem;

namespace {

// Everything beneath `folder`, hidden files included.
std::vector<fs::path> everything_in(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) out.push_back(entry.path());
    return out;
}

// A project "Trip" in `films`, an empty folder "outside" beside it and
// another project's assets folder in `films`; one link of the case put in
// the project's way.
struct LinkedProject {
    const char* link;   // within the project folder
    const char* target; // relative to the scratch folder
    const char* refused; // the link refused, relative to the scratch folder
    const char* leads;   // how the walk names where it leads
};

const LinkedProject kLinks[] = {
    {"Trip.assets", "outside", "films/Trip.assets", "outside the project folder"},
    {"Trip.assets/{folder}", "outside", "films/Trip.assets/{folder}", "outside the project folder"},
    {"Trip.assets/{folder}", "films/Other.assets", "films/Trip.assets/{folder}", "outside the project's assets folder"},
};

std::string with_folder(std::string text, const std::string& folder) {
    if (auto at = text.find("{folder}"); at != std::string::npos) text.replace(at, 8, folder);
    return text;
}

// Lays out the case in `scratch`; gives the project file's path.
std::string lay_out(const fs::path& scratch, const LinkedProject& c, const std::string& folder) {
    fs::create_directories(scratch / "outside");
    fs::create_directories(scratch / "films/Other.assets");
    const fs::path link = scratch / "films" / with_folder(c.link, folder);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(scratch / c.target, link);
    return (scratch / "films/Trip.skyloom").string();
}

std::string refusal(const fs::path& scratch, const LinkedProject& c, const std::string& folder) {
    return "Cannot save into " + (scratch / with_folder(c.refused, folder)).string() + ": it is a link leading " + c.leads;
}

TEST(WritersThroughLinks, TheLogIsNeverWrittenThroughALinkLeadingOutside) {
    for (const auto& c : kLinks) {
        TempDir scratch;
        const std::string project = lay_out(scratch.path(), c, "logs");
        auto written = services::append_ai_process_log({project, "session", Json::object()});
        ASSERT_FALSE(written.ok()) << c.link << " -> " << c.target;
        EXPECT_EQ(written.error(), refusal(scratch.path(), c, "logs"));
        EXPECT_TRUE(everything_in(scratch / "outside").empty()) << c.link << " -> " << c.target;
        EXPECT_TRUE(everything_in(scratch / "films/Other.assets").empty()) << c.link << " -> " << c.target;
    }
}

// A link that leads to a folder inside the project's own assets folder is
// followed: the log lands there.
TEST(WritersThroughLinks, TheLogFollowsALinkWithinTheAssetsFolder) {
    TempDir scratch;
    fs::create_directories(scratch / "Trip.assets/shared");
    fs::create_directory_symlink(scratch / "Trip.assets/shared", scratch / "Trip.assets/logs");
    auto written = services::append_ai_process_log({(scratch / "Trip.skyloom").string(), "s", Json(1)});
    ASSERT_TRUE(written.ok()) << written.error();
    EXPECT_EQ(written.value(), (scratch / "Trip.assets/logs/ai/s.jsonl").string());
    EXPECT_EQ(read_file(scratch / "Trip.assets/shared/ai/s.jsonl"), "1\n");
}

class AudioDownloadThroughLinks : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        api.get(R"(/v1/audio/(.+)/)", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"url":")" + files.url("/files/plain.mp3") + "\"}", "application/json");
        });
        files.get("/files/plain.mp3", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ID3 audio bytes", "audio/mpeg");
        });
        api.start();
        files.start();
        auto table = services::default_service_endpoints();
        table.openverseApi = api.url();
        use_endpoints(table);
        allow({&files});
    }

    Outcome<DownloadedAudio> download(const std::string& project) {
        return services::download_online_audio({project, "openverse", "x", "sound-effect", "Gull", "", ""});
    }

    MockServer api, files;
};

TEST_F(AudioDownloadThroughLinks, NothingIsFetchedNorWrittenThroughALinkLeadingOutside) {
    for (const auto& c : kLinks) {
        TempDir place;
        const std::string project = lay_out(place.path(), c, "audio");
        auto downloaded = download(project);
        ASSERT_FALSE(downloaded.ok()) << c.link << " -> " << c.target;
        EXPECT_EQ(downloaded.error(), refusal(place.path(), c, "audio"));
        EXPECT_TRUE(everything_in(place / "outside").empty()) << c.link << " -> " << c.target;
        EXPECT_TRUE(everything_in(place / "films/Other.assets").empty()) << c.link << " -> " << c.target;
    }
    // Refused before the file was asked for.
    EXPECT_EQ(files.count(), 0u);
}

TEST_F(AudioDownloadThroughLinks, ALinkWithinTheAssetsFolderIsFollowed) {
    fs::create_directories(scratch / "Trip.assets/library");
    fs::create_directories(scratch / "Trip.assets/audio");
    fs::create_directory_symlink(scratch / "Trip.assets/library", scratch / "Trip.assets/audio/online");
    fs::create_directories(scratch / "Trip.assets/library/sound-effects");
    std::ofstream(scratch / "Trip.assets/library/sound-effects/Gull.mp3") << "already here";

    auto downloaded = download((scratch / "Trip.skyloom").string());
    ASSERT_TRUE(downloaded.ok()) << downloaded.error();
    EXPECT_EQ(downloaded.value().path, (scratch / "Trip.assets/audio/online/sound-effects/Gull-2.mp3").string());
    EXPECT_EQ(read_file(scratch / "Trip.assets/library/sound-effects/Gull-2.mp3"), "ID3 audio bytes");
    EXPECT_EQ(read_file(scratch / "Trip.assets/library/sound-effects/Gull.mp3"), "already here");
    EXPECT_EQ(files_in(scratch / "Trip.assets/library/sound-effects").size(), 2u);
}

} // namespace
