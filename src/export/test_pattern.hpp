// The test-pattern export's FFmpeg command.
#pragma once

#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"
#include "export/ffmpeg_command.hpp"

namespace vr::exporting {

// `output` is the file, or for a PNG sequence the "frame_%06d.png" pattern.
Outcome<FfmpegCommand> test_pattern_command(const ExportJob& job, const std::string& output);

} // namespace vr::exporting
