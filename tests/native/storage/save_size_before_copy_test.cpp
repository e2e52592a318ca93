// A save that its sources' sizes, a missing source or one that cannot be
// copied refuse is refused before any file from outside is copied: with the
// text and the asset the full planning of the save would name first, and
// with no staged file, record or copy left behind.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <vector>

#include "project_versions.hpp"
#include "scratch.hpp"
#include "storage/answer_size.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/project_open.hpp"
#include "storage/save_record.hpp"
#include "storage/save_staging.hpp"

namespace fs = std::filesystem;
using namespace vr::storage;
using vr::Json;
using vr::test::ScopedEnv;
using vr::test::ScratchDir;
using vr::test::opened_version;
using vr::test::project_version;
using vr::test::sparse_file;
using vr::test::tree_of;
using vr::test::write_file;

namespace {

int g_copiesBegun = 0;

// Counts the copies from outside a save begins, for the test's length.
class CopyCounter {
public:
    CopyCounter() {
        g_copiesBegun = 0;
        set_commit_step_hook([](std::string_view step) {
            if (step == "copying") ++g_copiesBegun;
        });
    }
    ~CopyCounter() { set_commit_step_hook(nullptr); }
    int begun() const { return g_copiesBegun; }
};

fs::path g_growing;
std::uint64_t g_grownBytes = 0;

// Makes a file grow to `grownBytes` (sparse) just before a save copies it,
// as another program appending to it would.
class GrowWhenCopied {
public:
    GrowWhenCopied(const fs::path& file, std::uint64_t grownBytes) {
        g_growing = file;
        g_grownBytes = grownBytes;
        set_commit_step_hook([](std::string_view step) {
            if (step == "copying") fs::resize_file(g_growing, g_grownBytes);
        });
    }
    ~GrowWhenCopied() { set_commit_step_hook(nullptr); }
};

// The bytes this process has read so far, copies between files included, as
// the kernel counts them.
std::uint64_t bytes_read_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

class SizeBeforeCopy : public ::testing::Test {
protected:
    ScratchDir home;
    ScopedEnv env{"HOME", home.path().string()};
    ScratchDir work;
    fs::path project = work / "Tour.skyloom";
    // A vector file that alone fits the room, twice does not (sparse: it
    // takes no room on the disk).
    fs::path big = work / "outside/big.geojson";
    static constexpr std::uint64_t kBig = std::uint64_t(300) << 20;

    void SetUp() override {
        static_assert(kBig < kMaxAnswerBytes && 2 * kBig > kMaxAnswerBytes);
        fs::create_directories(big.parent_path());
        sparse_file(big, kBig);
    }

    static Json source(const std::string& kind, const fs::path& path) {
        return {{"kind", kind}, {"name", path.filename().string()}, {"sourcePath", path.string()}};
    }
};

} // namespace

// Each save is refused with the first refusal in document order, before
// any copy begins; the folder is left as it was.
TEST_F(SizeBeforeCopy, ARefusalTheSourcesDecideCopiesNothingFirst) {
    const fs::path photo = work / "outside/photo.png", inPlace = work / "Tour.assets/vectors/kept.geojson";
    sparse_file(photo, kBig);
    fs::create_directories(inPlace.parent_path());
    sparse_file(inPlace, kBig);
    const fs::path gone = work / "outside/gone.geojson", folder = work / "outside";
    const Json vector = source("geojson", big);
    const Json missing = source("geojson", gone);
    const std::string tooLarge = opened_project_too_large_text(big.string());
    const std::string isMissing = "Asset source is missing: " + gone.string();
    struct Case {
        const char* what;
        Json assets;
        std::string error;
    };
    const Case cases[] = {
        {"one large file named five times", Json::array({vector, vector, vector, vector, vector}), tooLarge},
        {"a missing source after a large one", Json::array({vector, missing}), isMissing},
        {"the sum past the room before a missing source", Json::array({vector, vector, missing}), tooLarge},
        {"a folder named as a source", Json::array({vector, source("geojson", folder), vector}),
         copy_refusal_text(folder, errno_to_string(EISDIR))},
        {"pictures count nothing", Json::array({source("image", photo), source("image", photo), missing}), isMissing},
        {"a file kept in place counts", Json::array({source("geojson", inPlace), vector}), tooLarge},
    };
    const auto before = tree_of(work.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CopyCounter copies;
        auto refused = save_project_file({project.string(), "Tour", Json{{"name", "Tour"}, {"assets", c.assets}}});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error(), c.error);
        EXPECT_EQ(copies.begun(), 0);
        EXPECT_EQ(tree_of(work.path()), before);
        EXPECT_EQ(vr::test::save_records_under(home.path()), std::vector<std::string>{});
    }
}

// What the sizes leave room for is copied and saved as before: the early
// count refuses nothing the save would take.
TEST_F(SizeBeforeCopy, SourcesThatFitAreCopiedAndSaved) {
    const fs::path small = work / "outside/small.geojson";
    write_file(small, R"({"type":"FeatureCollection","features":[]})");
    CopyCounter copies;
    auto saved = save_project_file(
        {project.string(), "Tour", Json{{"name", "Tour"}, {"assets", Json::array({source("geojson", small), source("geojson", small)})}}});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(copies.begun(), 2);
    const Json answer = Json::parse(saved.value().document.text);
    for (const auto& asset : answer["assets"])
        EXPECT_EQ(asset["sourceText"], R"({"type":"FeatureCollection","features":[]})");
}

// A source from outside that grows while it is copied stops being copied
// once it passes the room the count left, and the save is refused naming
// it, as planning would refuse it once copied whole; the previous version
// stays, and no staged copy or record is left.
TEST_F(SizeBeforeCopy, ASourceThatGrowsPastTheRoomWhileCopiedStopsTheCopy) {
    ASSERT_TRUE(save_project_file({project.string(), "Tour", project_version("Tour", "old")}).ok());
    // A file kept in place takes all the room but a little (sparse).
    const std::uint64_t start = 4096, spare = std::uint64_t(1) << 20, grown = std::uint64_t(256) << 20;
    const fs::path kept = work / "Tour.assets/vectors/kept.geojson";
    sparse_file(kept, opened_document_room(project, "Tour") - (start + 2) - 2 - spare);
    ScratchDir elsewhere;
    const fs::path growing = elsewhere / "growing.geojson";
    sparse_file(growing, start);
    const auto before = tree_of(work.path());

    GrowWhenCopied grows(growing, grown);
    const std::uint64_t readBefore = bytes_read_so_far();
    auto refused = save_project_file(
        {project.string(), "Tour",
         Json{{"name", "Tour"}, {"assets", Json::array({source("geojson", kept), source("geojson", growing)})}}});
    const std::uint64_t read = bytes_read_so_far() - readBefore;

    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), opened_project_too_large_text(growing.string()));
    EXPECT_GT(readBefore, 0u);
    EXPECT_LT(read, grown / 16) << "the copy went on past the room";
    EXPECT_EQ(fs::file_size(growing), grown);
    EXPECT_EQ(tree_of(work.path()), before);
    EXPECT_EQ(opened_version(project), "old");
    EXPECT_EQ(vr::test::save_records_under(home.path()), std::vector<std::string>{});
}
