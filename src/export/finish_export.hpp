// Finishing an export: closing the stream, or encoding the frames folder of a
// PNG sequence.
#pragma once

#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"
#include "export/ffmpeg_command.hpp"

namespace vr::exporting {

// The FFmpeg command that turns the frames folder into the sequence folder
// (and, with audible clips, the audio mix into a WAV file beside the images).
struct SequenceEncode {
    FfmpegCommand command;
    std::string sequenceFolder;
};
Outcome<SequenceEncode> sequence_encode_command(const ExportJob& job, const std::string& framesDir,
                                                const std::string& outputPath, const std::string& frameExtension);

inline constexpr const char* kSequenceAudioFileName = "audio-mix.wav";

// Runs the command, keeping its process where a cancel can kill it.
Outcome<Unit> run_ffmpeg_export(const FfmpegCommand& command);

} // namespace vr::exporting
