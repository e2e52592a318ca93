/*
 * Builds and starts the streaming FFmpeg that reads encoded frames from its standard input, and
 * tears it down. start_pipe_export stores the running process with its session id in the pipe slot
 * and publishes it. That lets abort_pipe_export kill it before taking the slot's lock, which a
 * blocked frame write may hold. Only one stream can be held at a time.
 */
#include "export/stream_encoder.hpp"

#include "export/audio_mix_graph.hpp"
#include "export/encoding_args.hpp"
#include "export/export_session.hpp"

namespace vr::exporting {

Outcome<FfmpegCommand> stream_encoder_command(const ExportJob& job, const std::string& outputPath,
                                              const std::string& frameExtension) {
    const auto& settings = job.settings;
    auto size = parse_resolution(settings.resolution);
    if (!size) return fail(size.error());
    if (!is_accepted_frame_extension(frameExtension)) return fail(unsupported_extension_text(frameExtension));
    ExportFormat format = export_format(settings.format);
    // A PNG sequence is written as files and encoded at the finish, never piped.
    if (format == ExportFormat::PngSequence) return fail("PNG sequence export cannot use ffmpeg pipe mode");

    auto clips = select_audible_clips(job.audioClips);
    FfmpegCommand command = ffmpeg_command();
    command.add("-y").add("-loglevel").add("error").add("-f").add("image2pipe");
    command.add("-framerate").add(std::to_string(settings.fps));
    // Any accepted extension other than "png" is decoded as mjpeg.
    command.add("-vcodec").add(frameExtension == "png" ? "png" : "mjpeg");
    command.add("-i").add("pipe:0");
    audio_input_args(command, clips);
    picture_and_mix_args(command, encoded_size(format, size.value()), clips);
    codec_args(command, format, !clips.empty());
    ffmpeg_threads_arg(command);
    command.add("-metadata").add(metadata_comment(job.keyframes.size()));
    // The output is cut at the job's duration, with a negative duration taken as zero.
    command.add("-t").add(three_decimals(non_negative(job.duration)));
    command.add(file_arg(outputPath));
    return command;
}

Outcome<Unit> start_pipe_export(const ExportJob& job, const std::string& outputPath,
                                const std::string& frameExtension, const std::string& sessionId) {
    auto command = stream_encoder_command(job, outputPath, frameExtension);
    if (!command) return fail(command.error());

    std::string error;
    auto process = start_ffmpeg(command.value(), error);
    if (!process) return fail(ffmpeg_pipe_start_failure_text(error));

    auto& slot = pipe_slot();
    PoisonGuard guard(slot.lock);
    if (guard.poisoned()) {
        process->close_stdin();
        return fail(kPoisonedLockText);
    }
    // A stream already running: the new process is killed and reaped, and the call fails.
    if (slot.session) {
        process->kill();
        process->wait();
        return fail(kAlreadyEncodingText);
    }
    // The new session starts with its input open.
    slot.session = PipeExportSession{process, true, sessionId};
    publish_stream_process(process);
    return Unit{};
}

void abort_pipe_export() {
    // A frame write may hold the slot's lock while FFmpeg does not read; the
    // published handle lets us kill it first so that the write returns.
    kill_published_stream_process();
    auto& slot = pipe_slot();
    PoisonGuard guard(slot.lock);
    if (guard.poisoned() || !slot.session) return;
    auto process = slot.session->process;
    process->kill();
    // The input is closed after the kill so that the wait can reap the process.
    process->close_stdin();
    process->wait();
    unpublish_stream_process(process);
    slot.session.reset();
}

} // namespace vr::exporting
