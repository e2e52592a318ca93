// Frames arriving from the interface: into the running encoder's input, or as
// numbered files in the export's frames folder.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "export/export_session.hpp"
#include "storage/base64.hpp"
#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {

// The write to FFmpeg's input happens under the slot's lock, so abort_pipe_export kills the
// published process before it takes that lock.
Outcome<Unit> write_pipe_frame(const std::string& sessionId, const unsigned char* data, std::size_t size) {
    if (cancel_requested()) return fail(kExportCanceledText);
    auto& slot = pipe_slot();
    PoisonGuard guard(slot.lock);
    if (guard.poisoned()) return fail(kPoisonedLockText);
    if (!slot.session) return fail(kNoPipeExportText);
    PipeExportSession& session = *slot.session;
    // A frame tagged with another session's id, for example one from an earlier stream, is
    // refused.
    if (session.sessionId != sessionId) return fail("Stale export frame ignored");
    // If FFmpeg has already exited, the session is dropped here, so later frames and the finish
    // get kNoPipeExportText.
    if (auto ended = session.process->try_wait()) {
        auto process = session.process;
        slot.session.reset();
        unpublish_stream_process(process);
        return fail("ffmpeg exited before receiving all frames: " + status_text(*ended));
    }
    if (!session.stdinOpen) return fail("ffmpeg pipe is already closed");
    std::string error;
    if (!session.process->write_stdin(data, size, error)) {
        // A cancel kills FFmpeg under a blocked write; say so rather than "broken pipe".
        if (cancel_requested()) return fail(kExportCanceledText);
        return fail(error);
    }
    return Unit{};
}

// Writes one frame as a numbered file, only inside the frames folder the current export issued.
Outcome<Unit> write_frame_file(const std::string& framesDir, std::uint32_t index, const std::string& ext,
                               const char* data, std::size_t size) {
    if (!is_issued_frames_dir(framesDir))
        return fail("Refusing to write a frame outside the current export's frames folder: " + framesDir);
    fs::path path = fs::path(framesDir) / frame_file_name(index, ext);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return fail(storage::errno_to_string(errno));
    // A zero-byte frame gives an empty file without calling fwrite. errno is saved before fclose
    // can change it.
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    int err = ok ? 0 : errno;
    // A close failure is reported only if the write succeeded, so the first error wins.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) return fail(storage::errno_to_string(err));
    return Unit{};
}

} // namespace

// Streaming frames go to FFmpeg's input, the others become files. The extension is checked first
// either way.
Outcome<Unit> write_export_frame_bytes(FrameBytes frame) {
    if (!is_accepted_frame_extension(frame.frameExtension)) return fail(unsupported_extension_text(frame.frameExtension));
    if (frame.streaming) {
        if (!frame.sessionId) return fail("Missing streaming export session id");
        return write_pipe_frame(*frame.sessionId, frame.bytes.data(), frame.bytes.size());
    }
    return write_frame_file(frame.framesDir, frame.frameIndex, frame.frameExtension,
                            reinterpret_cast<const char*>(frame.bytes.data()), frame.bytes.size());
}

// The decoded data URL is always written as a file, never to the stream.
Outcome<Unit> write_export_frame(const WriteFrameRequest& request) {
    if (!is_accepted_frame_extension(request.frameExtension)) return fail(unsupported_extension_text(request.frameExtension));
    auto bytes = storage::decode_data_url(request.dataUrl, "Invalid frame data URL");
    if (!bytes) return fail(bytes.error());
    return write_frame_file(request.framesDir, request.frameIndex, request.frameExtension, bytes.value().data(),
                            bytes.value().size());
}

} // namespace vr::exporting
