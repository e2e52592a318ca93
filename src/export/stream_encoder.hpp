// The streaming encoder: FFmpeg reading images from its standard input.
#pragma once

#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"
#include "export/ffmpeg_command.hpp"

namespace vr::exporting {

// The argument list of a streaming encode (without starting anything).
Outcome<FfmpegCommand> stream_encoder_command(const ExportJob& job, const std::string& outputPath,
                                              const std::string& frameExtension);

// Starts the encoder and stores it in the session slot.
Outcome<Unit> start_pipe_export(const ExportJob& job, const std::string& outputPath,
                                const std::string& frameExtension, const std::string& sessionId);

// Kills and forgets whatever stream the slot holds; never fails.
void abort_pipe_export();

} // namespace vr::exporting
