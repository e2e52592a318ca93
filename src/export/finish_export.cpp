/*
 * Ends an export in one of two ways chosen by the job's format. A PNG sequence has its frames
 * folder encoded by a fresh FFmpeg run. Any other format closes the standard input of the
 * streaming FFmpeg held in the pipe slot and waits for it to exit. Both waits poll and check the
 * cancel flag between polls, so cancel_frame_export on another thread can stop them by raising
 * that flag and killing what the slots hold. run_ffmpeg_export keeps its process in the process
 * slot under the slot's lock, and refuses to start while another is there.
 */
#include "export/finish_export.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "export/audio_mix_graph.hpp"
#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "export/export_session.hpp"
#include "export/path_checks.hpp"
#include "export/stream_encoder.hpp"
#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {

// The cancel flag is checked between waits of this length, so a cancel is noticed within about 100
// ms.
constexpr std::chrono::milliseconds kPollInterval{100};

// Takes the session out of the pipe slot under its lock, unpublishes it and closes its input,
// which tells FFmpeg no frames follow; only then does it wait, without the lock.
Outcome<Unit> finish_pipe_export(const std::string& outputPath) {
    std::shared_ptr<platform::Child> process;
    {
        auto& slot = pipe_slot();
        PoisonGuard guard(slot.lock);
        if (guard.poisoned()) return fail(kPoisonedLockText);
        if (!slot.session) return fail(kNoPipeExportText);
        process = slot.session->process;
        // With the session gone, a late write_pipe_frame gets kNoPipeExportText and
        // abort_pipe_export finds nothing, so the cancel check below must kill the local handle
        // itself.
        slot.session.reset();
        unpublish_stream_process(process);
        process->close_stdin();
    }
    for (;;) {
        if (cancel_requested()) {
            process->kill();
            process->wait();
            return fail(kExportCanceledText);
        }
        auto ended = process->wait(kPollInterval);
        if (!ended) continue;
        if (ended->success()) return Unit{};
        // A failure seen once a cancel has been raised is reported as the cancel, not as FFmpeg's
        // status.
        if (cancel_requested()) return fail(kExportCanceledText);
        return fail("ffmpeg failed while writing " + outputPath + ": " + status_text(*ended));
    }
}

// Only an existing folder is removed; a failure is logged and not returned, so leftover frames
// never fail a finished export.
void remove_frames_folder(const std::string& framesDir) {
    if (!has_metadata(framesDir)) return;
    std::error_code ec;
    fs::remove_all(framesDir, ec);
    if (ec) std::cerr << "Failed to remove temporary export frames " << framesDir << ": "
                      << storage::error_to_string(ec) << std::endl;
}

// The sequence folder is created before the run because FFmpeg is handed image paths inside it.
Outcome<Unit> encode_frames_folder(const ExportJob& job, const std::string& framesDir,
                                   const std::string& outputPath, const std::string& frameExtension) {
    auto encode = sequence_encode_command(job, framesDir, outputPath, frameExtension);
    if (!encode) return fail(encode.error());
    std::error_code ec;
    fs::create_directories(encode.value().sequenceFolder, ec);
    if (ec) return fail(storage::error_to_string(ec));
    return run_ffmpeg_export(encode.value().command);
}

} // namespace

// Example: outputPath "exports/shot.png" gives the folder "exports/shot" and images
// "exports/shot/frame_%06d.png". The input pattern must match the names the frame writes used in
// framesDir.
Outcome<SequenceEncode> sequence_encode_command(const ExportJob& job, const std::string& framesDir,
                                                const std::string& outputPath, const std::string& frameExtension) {
    auto size = parse_resolution(job.settings.resolution);
    if (!size) return fail(size.error());
    if (!is_accepted_frame_extension(frameExtension)) return fail(unsupported_extension_text(frameExtension));

    auto clips = select_audible_clips(job.audioClips);
    FfmpegCommand command = ffmpeg_command();
    command.add("-y").add("-framerate").add(std::to_string(job.settings.fps));
    command.add("-i").add(file_arg((fs::path(framesDir) / ("frame_%06d." + frameExtension)).string()));
    audio_input_args(command, clips);

    fs::path sequence = fs::path(outputPath).replace_extension();
    std::string images = file_arg((sequence / "frame_%06d.png").string());
    // Without audible clips, picture_and_mix_args gets the empty list and the images take only the
    // picture.
    if (clips.empty()) {
        picture_and_mix_args(command, size.value(), clips);
        command.add(images);
    } else {
        // An image sequence cannot carry sound: the mix goes into a WAV file
        // in the same folder, so the laid audio is not lost.
        auto mix = build_audio_mix_filter(size.value(), clips);
        // The mix graph must label its picture output "[v]", which the image output maps; its
        // audio label goes to the WAV file as 16-bit PCM.
        command.add("-filter_complex").add(mix.graph).add("-map").add("[v]").add(images);
        command.add("-map").add(mix.outputLabel).add("-c:a").add("pcm_s16le");
        command.add(file_arg((sequence / kSequenceAudioFileName).string()));
    }
    return SequenceEncode{std::move(command), sequence.string()};
}

// The encode reads files, not a pipe, so standard input is closed at once.
Outcome<Unit> run_ffmpeg_export(const FfmpegCommand& command) {
    if (cancel_requested()) return fail(kExportCanceledText);
    std::string error;
    auto process = start_ffmpeg(command, error);
    if (!process) return fail(ffmpeg_start_failure_text(error));
    process->close_stdin();

    auto& slot = process_slot();
    {
        PoisonGuard guard(slot.lock);
        if (guard.poisoned()) return fail(kPoisonedLockText);
        // Another encode already holds the slot: the new process is killed and reaped so none is
        // left running, and the call fails.
        if (slot.process) {
            process->kill();
            process->wait();
            return fail(kAlreadyEncodingText);
        }
        slot.process = process;
    }
    for (;;) {
        if (cancel_requested()) {
            PoisonGuard guard(slot.lock);
            if (guard.poisoned()) return fail(kPoisonedLockText);
            if (slot.process) {
                slot.process->kill();
                slot.process->wait();
                slot.process.reset();
            }
            return fail(kExportCanceledText);
        }
        {
            PoisonGuard guard(slot.lock);
            if (guard.poisoned()) return fail(kPoisonedLockText);
            // Only this loop resets the slot, in the cancel branch, so an empty slot is treated as
            // a cancel.
            if (!slot.process) return fail(kExportCanceledText);
            // try_wait does not block, so the lock is held only briefly; the slot is emptied once
            // the process has ended.
            if (auto ended = slot.process->try_wait()) {
                slot.process.reset();
                if (ended->success()) return Unit{};
                return fail("ffmpeg exited with status " + status_text(*ended));
            }
        }
        // Waiting without the lock, so a cancel can take it meanwhile.
        process->wait(kPollInterval);
    }
}

Outcome<ExportResult> finish_frame_export(const FinishFrameExportRequest& request) {
    // Cleared first so a cancel from an earlier export does not stop this one.
    clear_cancel();
    if (export_format(request.job.settings.format) == ExportFormat::PngSequence) {
        // Only paths the current export issued are encoded, since the frames folder is deleted
        // afterwards.
        if (!is_issued_frames_dir(request.framesDir) || !is_issued_output_path(request.outputPath))
            return fail("Refusing to encode a frames folder or output path the current export did not issue: " +
                        request.framesDir + ", " + request.outputPath);
        auto encoded = encode_frames_folder(request.job, request.framesDir, request.outputPath, request.frameExtension);
        if (!encoded) return fail(encoded.error());
        // The frames are removed only after a successful encode; on failure they stay in place.
        remove_frames_folder(request.framesDir);
    } else {
        auto finished = finish_pipe_export(request.outputPath);
        if (!finished) return fail(finished.error());
    }
    // The finished output is the user's now: a late discard must not remove it.
    if (is_issued_output_path(request.outputPath)) forget_issued_paths();
    return ExportResult{request.outputPath, "Exported " + request.outputPath};
}

// The flag is raised first so that both polling loops see it, then the stream is aborted. The
// process slot is only killed, not emptied; run_ffmpeg_export's loop reaps it and resets the slot.
Outcome<Unit> cancel_frame_export() {
    raise_cancel();
    abort_pipe_export();
    auto& slot = process_slot();
    PoisonGuard guard(slot.lock);
    if (guard.poisoned()) return fail(kPoisonedLockText);
    if (slot.process) slot.process->kill();
    return Unit{};
}

} // namespace vr::exporting
