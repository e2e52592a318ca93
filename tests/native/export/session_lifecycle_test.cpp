// The export session's life against a stand-in FFmpeg script: early exit,
// cancel during finish and during a blocked write, stale sessions, a broken
// pipe, and the paths the back end agrees to write and remove.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "export/commands.hpp"
#include "export/export_session.hpp"
#include "export/ffmpeg_command.hpp"
#include "storage/app_root.hpp"
#include "test_support.hpp"

using namespace vr::exporting;
using vr::test::ScopedEnv;
namespace fs = std::filesystem;

namespace {

// The script is chosen through the override variable. Its behaviour follows FAKE_FFMPEG_MODE, and
// the tests also set FAKE_FFMPEG_OUT, FAKE_FFMPEG_ARGS and FAKE_FFMPEG_EXIT.
const std::string kFake = std::string(VR_SOURCE_DIR) + "/tests/fixtures/export/fake-ffmpeg.sh";

// No keyframes are added here, unlike in the test that checks the metadata comment; 10 fps for the
// default one second gives 10 frames.
vr::ExportJob job(std::string format, double duration = 1) {
    vr::ExportJob j;
    j.settings.format = std::move(format);
    j.settings.resolution = "64x36";
    j.settings.fps = 10;
    j.duration = duration;
    return j;
}

// A streaming frame is matched to its session by id and sets no index, so order comes only from
// the order of writes. Every byte is 0x5a.
FrameBytes stream_frame(const vr::FrameExportSession& s, std::size_t size = 100) {
    FrameBytes f;
    f.framesDir = s.framesDir;
    f.frameExtension = s.frameExtension;
    f.sessionId = s.sessionId;
    f.streaming = true;
    f.bytes.assign(size, 0x5a);
    return f;
}

// A file frame carries an explicit index and leaves the session id unset.
FrameBytes file_frame(const std::string& dir, std::uint32_t index, std::string ext, std::string bytes) {
    FrameBytes f;
    f.framesDir = dir;
    f.frameIndex = index;
    f.frameExtension = std::move(ext);
    f.bytes.assign(bytes.begin(), bytes.end());
    return f;
}

// Polls until `ready` holds (at most 20 s); a finish must have started, and
// so cleared the cancel flag, before a test cancels it.
template <class F>
bool eventually(F ready) {
    // 400 polls of 50 ms make the 20-second limit.
    for (int i = 0; i < 400; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// finish_frame_export takes the session out of the pipe slot, so an empty slot shows a finish is
// under way.
bool stream_taken_out() {
    PoisonGuard guard(pipe_slot().lock);
    return !pipe_slot().session;
}

// A sequence encode keeps its running process in this slot until it ends.
bool sequence_encoding() {
    PoisonGuard guard(process_slot().lock);
    return process_slot().process != nullptr;
}

// Writes frames until the session is gone and checks what the writes said:
// perhaps a broken pipe (until the end is noticed), then the encoder's end
// once, then no session.
void expect_session_ends_with(const vr::FrameExportSession& s, std::size_t frameSize, const std::string& status,
                              bool pipeMustBreak) {
    std::vector<std::string> errors;
    // Writes are tried at most 500 times, 20 ms apart, until the no-session error appears.
    // Successful writes, made before the end is noticed, are not recorded.
    for (int i = 0; i < 500 && (errors.empty() || errors.back() != "No active ffmpeg pipe export"); ++i) {
        auto w = write_export_frame_bytes(stream_frame(s, frameSize));
        if (!w.ok()) errors.push_back(w.error());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // At least two failures are expected: the encoder's exit status, then the missing session.
    ASSERT_GE(errors.size(), 2u);
    if (pipeMustBreak) {
        ASSERT_GE(errors.size(), 3u);
        EXPECT_EQ(errors[0], "Broken pipe (os error 32)");
    }
    // Every failure before the last two must be a broken pipe.
    for (std::size_t i = 0; i + 2 < errors.size(); ++i) EXPECT_EQ(errors[i], "Broken pipe (os error 32)");
    EXPECT_EQ(errors[errors.size() - 2], "ffmpeg exited before receiving all frames: " + status);
    EXPECT_EQ(errors.back(), "No active ffmpeg pipe export");
}

class SessionLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        vr::storage::set_app_root_override(root.path());
        // Every test runs the script at kFake in "consume" mode unless it switches mode.
        ffmpeg.emplace(kFfmpegOverrideVariable, kFake);
        mode.emplace("FAKE_FFMPEG_MODE", "consume");
    }
    void TearDown() override {
        cancel_frame_export();
        clear_cancel();
        vr::storage::set_app_root_override(std::nullopt);
    }
    // emplace destroys the previous ScopedEnv before the new one sets the value.
    void set_mode(const std::string& m) { mode.emplace("FAKE_FFMPEG_MODE", m); }

    // On failure the error is recorded and an empty session returned, so the test goes on to
    // report its own checks.
    vr::FrameExportSession begin(const vr::ExportJob& j) {
        auto s = begin_frame_export({j});
        EXPECT_TRUE(s.ok()) << s.error();
        return s.ok() ? s.value() : vr::FrameExportSession{};
    }

    vr::test::TempDir root;
    std::optional<ScopedEnv> ffmpeg, mode;
};

} // namespace

TEST_F(SessionLifecycle, FramesReachTheEncoderInOrderAndFinishOnce) {
    auto received = root / "received.bin";
    auto args = root / "args.txt";
    ScopedEnv out("FAKE_FFMPEG_OUT", received.string());
    ScopedEnv argsFile("FAKE_FFMPEG_ARGS", args.string());
    auto j = job("mp4-h264", 1.2);
    // Surrounding spaces in the chosen output are trimmed, and begin creates its missing parent
    // folder.
    j.settings.outputPath = "  " + (root / "out dir/film.mp4").string() + "  ";
    j.keyframes.resize(2);
    auto s = begin(j);
    EXPECT_EQ(s.outputPath, (root / "out dir/film.mp4").string());
    EXPECT_TRUE(fs::is_directory(root / "out dir"));
    EXPECT_FALSE(fs::exists(s.framesDir)); // streaming makes no frames folder
    // 10 fps for 1.2 s gives 12 frames, and the session id ends with that count.
    EXPECT_EQ(s.totalFrames, 12u);
    EXPECT_EQ(s.frameExtension, "jpg");
    EXPECT_TRUE(s.streaming);
    EXPECT_EQ(s.sessionId.substr(s.sessionId.size() - 3), "-12");
    EXPECT_EQ(fs::path(s.framesDir).parent_path(), root.path() / "exports");

    std::string expected;
    for (int i = 0; i < 3; ++i) {
        auto f = stream_frame(s, 70000 + i);
        // The first byte of each frame marks its position, so a reordering shows in the bytes
        // received.
        f.bytes[0] = static_cast<unsigned char>('a' + i);
        expected.append(f.bytes.begin(), f.bytes.end());
        auto w = write_export_frame_bytes(std::move(f));
        ASSERT_TRUE(w.ok()) << w.error();
    }
    auto done = finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension});
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(done.value().path, s.outputPath);
    EXPECT_EQ(done.value().message, "Exported " + s.outputPath);
    auto got = vr::test::read_bytes(received);
    EXPECT_EQ(std::string(got.begin(), got.end()), expected);

    // The output reaches FFmpeg as a plain file, after the metadata and length.
    std::ifstream in(args);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), "file:" + s.outputPath);
    EXPECT_EQ(lines[lines.size() - 2], "1.200");
    EXPECT_EQ(lines[lines.size() - 4], "comment=Vistaroam export, 2 camera keyframes");

    // The first finish used up the session, so a second finds none.
    auto again = finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension});
    EXPECT_EQ(again.error(), "No active ffmpeg pipe export");
}

// The script exits with code 3 straight away; small frames need not meet a broken pipe before the
// exit is noticed.
TEST_F(SessionLifecycle, EncoderThatExitsEarlyEndsTheSession) {
    set_mode("exit");
    ScopedEnv code("FAKE_FFMPEG_EXIT", "3");
    auto j = job("webm-vp9");
    auto s = begin(j);
    expect_session_ends_with(s, 100, "exit code: 3", false);
    EXPECT_EQ(finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension}).error(),
              "No active ffmpeg pipe export");
}

// After a frame is consumed, exit code 1 makes finish name the output path and the status text.
TEST_F(SessionLifecycle, FailedEncodeNamesOutputAndStatus) {
    ScopedEnv code("FAKE_FFMPEG_EXIT", "1");
    auto j = job("prores-422");
    auto s = begin(j);
    ASSERT_TRUE(write_export_frame_bytes(stream_frame(s)).ok());
    EXPECT_EQ(finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension}).error(),
              "ffmpeg failed while writing " + s.outputPath + ": exit code: 1");
}

// In "hang" mode the finish waits on the encoder. Waiting until the stream is taken out ensures
// finish has started and cleared the cancel flag. The 100 ms check confirms it is really blocked
// before cancelling.
TEST_F(SessionLifecycle, CancelEndsAFinishInProgressAndDiscardRemovesTheOutput) {
    set_mode("hang");
    auto j = job("mp4-h264");
    auto s = begin(j);
    ASSERT_TRUE(write_export_frame_bytes(stream_frame(s)).ok());
    vr::test::write_text(s.outputPath, "partial");
    auto finishing = std::async(std::launch::async, [&] {
        return finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension});
    });
    ASSERT_TRUE(eventually(stream_taken_out));
    ASSERT_EQ(finishing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_TRUE(cancel_frame_export().ok());
    ASSERT_EQ(finishing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(finishing.get().error(), "Export canceled");

    // The partial file written above stands for what the encoder left behind; discard must remove
    // it.
    ASSERT_TRUE(discard_frame_export({s.framesDir, s.outputPath}).ok());
    EXPECT_FALSE(fs::exists(s.outputPath));
}

TEST_F(SessionLifecycle, CancelDoesNotWaitForABlockedWrite) {
    set_mode("stall");
    auto s = begin(job("mp4-h264"));
    // An 8 MiB frame makes the write block, since the script in "stall" mode does not read it.
    auto writing = std::async(std::launch::async, [&] { return write_export_frame_bytes(stream_frame(s, 8 << 20)); });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_EQ(writing.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "write did not block";
    auto cancelling = std::async(std::launch::async, [] { return cancel_frame_export(); });
    // Cancel must return while the write is still blocked, and the write then fails as canceled.
    ASSERT_EQ(cancelling.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "cancel waited on the write";
    EXPECT_TRUE(cancelling.get().ok());
    ASSERT_EQ(writing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(writing.get().error(), "Export canceled");
    // The flag holds until the next export begins.
    EXPECT_EQ(write_export_frame_bytes(stream_frame(s)).error(), "Export canceled");
    set_mode("consume");
    // Beginning a new export clears the cancel flag, so its first write succeeds.
    auto next = begin(job("mp4-h264"));
    EXPECT_TRUE(write_export_frame_bytes(stream_frame(next)).ok());
}

// A second begin replaces the first, with a new id, frames folder and output path. Frames still
// carrying the first id are refused as stale.
TEST_F(SessionLifecycle, ANewExportReplacesTheOldAndItsLateFramesAreStale) {
    auto j = job("mp4-h264");
    auto first = begin(j);
    auto second = begin(j);
    EXPECT_NE(first.sessionId, second.sessionId);
    EXPECT_NE(first.framesDir, second.framesDir);
    EXPECT_NE(first.outputPath, second.outputPath);
    EXPECT_EQ(write_export_frame_bytes(stream_frame(first)).error(), "Stale export frame ignored");
    EXPECT_TRUE(write_export_frame_bytes(stream_frame(second)).ok());
    // A PNG sequence begun meanwhile leaves the running stream alone.
    auto png = begin(job("png-sequence"));
    EXPECT_FALSE(png.streaming);
    EXPECT_TRUE(write_export_frame_bytes(stream_frame(second)).ok());
    EXPECT_TRUE(finish_frame_export({j, second.framesDir, second.outputPath, second.frameExtension}).ok());
}

TEST_F(SessionLifecycle, WriteAfterTheEncoderDiedIsAnErrorNotACrash) {
    set_mode("sip");
    auto s = begin(job("mp4-h264"));
    // Frames larger than the pipe holds: the first write is under way when the
    // encoder goes.
    expect_session_ends_with(s, 4 << 20, "exit code: 0", true);
}

// A begin that fails on its resolution has already stopped the earlier stream.
TEST_F(SessionLifecycle, StartFailuresAndRefusals) {
    auto earlier = begin(job("mp4-h264"));
    auto bad = job("mp4-h264");
    bad.settings.resolution = "1920*1080";
    EXPECT_EQ(begin_frame_export({bad}).error(), "Invalid resolution: 1920*1080");
    // The earlier stream was stopped before the new one was tried.
    EXPECT_EQ(write_export_frame_bytes(stream_frame(earlier)).error(), "No active ffmpeg pipe export");

    ScopedEnv missing(kFfmpegOverrideVariable, (root / "no-such-ffmpeg").string());
    EXPECT_EQ(begin_frame_export({job("mp4-h264")}).error(),
              "Failed to start ffmpeg pipe. Confirm ffmpeg is bundled next to the app or available in PATH. "
              "No such file or directory (os error 2)");

    // The earlier session is stopped by now, yet the extension and missing-id refusals still
    // appear, so these checks come before the session lookup.
    auto s = earlier;
    auto png = stream_frame(s);
    png.frameExtension = "PNG";
    EXPECT_EQ(write_export_frame_bytes(png).error(), "Unsupported temporary frame extension: PNG");
    auto noId = stream_frame(s);
    noId.sessionId.reset();
    EXPECT_EQ(write_export_frame_bytes(noId).error(), "Missing streaming export session id");
}

TEST_F(SessionLifecycle, FrameFilesGoOnlyIntoTheIssuedFolder) {
    auto s = begin(job("png-sequence"));
    ASSERT_TRUE(fs::is_directory(s.framesDir));
    EXPECT_EQ(s.frameExtension, "png");
    EXPECT_EQ(fs::path(s.outputPath).filename().string().find("-png-sequence") != std::string::npos, true);

    ASSERT_TRUE(write_export_frame_bytes(file_frame(s.framesDir, 7, "png", "seven")).ok());
    // A trailing slash on the issued folder is accepted, and indices over six digits keep every
    // digit.
    ASSERT_TRUE(write_export_frame_bytes(file_frame(s.framesDir + "/", 1234567, "png", "big")).ok());
    EXPECT_EQ(vr::test::read_bytes(fs::path(s.framesDir) / "frame_000007.png").size(), 5u);
    EXPECT_TRUE(fs::exists(fs::path(s.framesDir) / "frame_1234567.png"));

    struct Case {
        std::string url;
        const char* error; // nullptr: written
    };
    // A valid base64 body is written. A text without the data: prefix is refused, and a newline
    // inside the base64 is refused with the decoder's symbol and offset.
    const Case cases[] = {
        {"data:image/png;base64,AAAA", nullptr},
        {"AAAA", "Invalid frame data URL"},
        {"data:image/png;base64,AA\nAA", "Invalid symbol 10, offset 2."},
    };
    for (const auto& c : cases) {
        auto w = write_export_frame({s.framesDir, 3, "png", c.url});
        if (c.error) EXPECT_EQ(w.error(), c.error) << c.url;
        else ASSERT_TRUE(w.ok()) << w.error();
    }
    // The later refused writes to index 3 left the three zero bytes decoded from "AAAA" in place.
    EXPECT_EQ(vr::test::read_bytes(fs::path(s.framesDir) / "frame_000003.png"), std::vector<unsigned char>(3, 0));
    EXPECT_EQ(write_export_frame({s.framesDir, 3, "webp", "data:,AAAA"}).error(),
              "Unsupported temporary frame extension: webp");

    // Frame files are still written while an export is being cancelled.
    cancel_frame_export();
    EXPECT_TRUE(write_export_frame_bytes(file_frame(s.framesDir, 8, "png", "x")).ok());

    // Anything but the issued frames folder is refused.
    auto elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // Another folder, a "/../.." route out of the issued one and an empty path all get the same
    // refusal from the raw writer, and the data-URL writer refuses them too.
    for (std::string dir : {elsewhere.string(), s.framesDir + "/../..", std::string("")}) {
        auto w = write_export_frame_bytes(file_frame(dir, 0, "png", "x"));
        EXPECT_EQ(w.error(), "Refusing to write a frame outside the current export's frames folder: " + dir);
        auto d = write_export_frame({dir, 0, "png", "data:,AAAA"});
        EXPECT_FALSE(d.ok());
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(SessionLifecycle, DiscardRemovesOnlyWhatTheExportWasIssued) {
    auto s = begin(job("png-sequence"));
    auto precious = root / "precious.txt";
    vr::test::write_text(precious, "keep");
    // Paths that were not issued are refused in either position, and nothing is removed.
    EXPECT_EQ(discard_frame_export({precious.string(), s.outputPath}).error(),
              "Refusing to remove a path the current export did not create: " + precious.string());
    EXPECT_EQ(discard_frame_export({s.framesDir, precious.string()}).error(),
              "Refusing to remove a path the current export did not create: " + precious.string());
    EXPECT_TRUE(fs::exists(precious));

    // A sequence folder in the output's place cannot be removed as a file.
    fs::create_directories(s.outputPath);
    // The frames folder is removed before the output fails as a directory, so the refusal leaves
    // the frames already gone.
    EXPECT_EQ(discard_frame_export({s.framesDir, s.outputPath}).error(), "Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(s.framesDir));
    fs::remove(s.outputPath);
    // Paths that no longer exist count as removed.
    EXPECT_TRUE(discard_frame_export({s.framesDir, s.outputPath}).ok()); // nothing left to remove
}

TEST_F(SessionLifecycle, CancelEndsASequenceEncode) {
    // The mode only matters once FFmpeg runs at finish, so changing it after begin still makes the
    // encode hang.
    auto s = begin(job("png-sequence"));
    set_mode("hang");
    auto j = job("png-sequence");
    auto finishing = std::async(std::launch::async, [&] {
        return finish_frame_export({j, s.framesDir, s.outputPath, s.frameExtension});
    });
    ASSERT_TRUE(eventually(sequence_encoding));
    ASSERT_TRUE(cancel_frame_export().ok());
    ASSERT_EQ(finishing.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(finishing.get().error(), "Export canceled");
    EXPECT_EQ(process_slot().process, nullptr);
    // Cancel clears the process slot but keeps the frames folder for discard_frame_export.
    EXPECT_TRUE(fs::exists(s.framesDir)); // kept until discarded

    // A finish for paths this export was not issued is refused.
    auto other = finish_frame_export({j, (root / "x").string(), s.outputPath, "png"});
    EXPECT_NE(other.error().find("Refusing to encode"), std::string::npos);
}
