// The audio clips an export mixes in: which are audible, their FFmpeg inputs,
// and the filter graph that scales the picture and mixes them.
#pragma once

#include <string>
#include <vector>

#include "app/records.hpp"
#include "export/encoding_args.hpp"
#include "export/ffmpeg_command.hpp"

namespace vr::exporting {

// Clips with a positive duration and volume whose file exists, in job order.
std::vector<ExportAudioClip> select_audible_clips(const std::vector<ExportAudioClip>& clips);

// "-ss" offset "-t" duration "-i" file per clip; clip i becomes input i + 1.
void audio_input_args(FfmpegCommand& command, const std::vector<ExportAudioClip>& clips);

struct AudioMixGraph {
    std::string graph;
    std::string outputLabel; // "[aout]"
};
// Needs at least one clip. The picture is scaled into "[v]".
AudioMixGraph build_audio_mix_filter(Resolution size, const std::vector<ExportAudioClip>& clips);

// With clips: the graph and the maps of "[v]" and "[aout]"; without: "-vf" scale.
void picture_and_mix_args(FfmpegCommand& command, Resolution size,
                          const std::vector<ExportAudioClip>& clips);

std::string scale_filter(Resolution size);

} // namespace vr::exporting
