// The FFmpeg command that fits a narration file's tempo.
#pragma once

#include <string>

#include "export/ffmpeg_command.hpp"

namespace vr::exporting {

FfmpegCommand narration_tempo_command(const std::string& source, double ratio, double target,
                                      const std::string& temporary);

} // namespace vr::exporting
