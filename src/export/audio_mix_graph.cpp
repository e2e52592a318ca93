/*
 * Decides which export audio clips are kept, turns each kept clip into a trimmed FFmpeg input, and
 * builds the filter graph that scales video input 0 and mixes the clips. select_audible_clips runs
 * first. Its result goes to audio_input_args, which makes clip i input i + 1. The same list must
 * then reach picture_and_mix_args, so that the graph's "[i+1:a]" labels match those inputs. With
 * an empty list only a plain scale filter is written.
 */
#include "export/audio_mix_graph.hpp"
#include "export/path_checks.hpp"

#include <algorithm>

namespace vr::exporting {

namespace {
// True when any byte is neither a space nor an ASCII control from tab to carriage return, so an
// empty or all-blank path is dropped before the file check.
bool has_visible_content(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](unsigned char c) {
        return !(c == ' ' || (c >= '\t' && c <= '\r'));
    });
}
} // namespace

std::vector<ExportAudioClip> select_audible_clips(const std::vector<ExportAudioClip>& clips) {
    std::vector<ExportAudioClip> kept;
    for (const auto& clip : clips) {
        // The comparisons are negated so that a NaN duration or volume also drops the clip.
        if (!(clip.duration > 0) || !(clip.volume > 0)) continue;
        if (!has_visible_content(clip.sourcePath)) continue;
        if (!is_regular_file(clip.sourcePath)) continue;
        kept.push_back(clip);
    }
    return kept;
}

void audio_input_args(FfmpegCommand& command, const std::vector<ExportAudioClip>& clips) {
    for (const auto& clip : clips) {
        // "-ss" and "-t" placed before "-i" trim the source itself; a negative or NaN offset or
        // duration becomes 0.
        command.add("-ss").add(three_decimals(non_negative(clip.offset)));
        command.add("-t").add(three_decimals(non_negative(clip.duration)));
        command.add("-i").add(file_arg(clip.sourcePath));
    }
}

std::string scale_filter(Resolution size) {
    return "scale=" + std::to_string(size.width) + ":" + std::to_string(size.height) + ":flags=bicubic";
}

// Example: a 10 s clip with fadeOut 3 and start 1.5 gets "afade=t=out:st=7.000:d=3.000" and
// "adelay=1500:all=1"; a fade longer than the clip is cut to its duration.
AudioMixGraph build_audio_mix_filter(Resolution size, const std::vector<ExportAudioClip>& clips) {
    std::string graph = "[0:v]" + scale_filter(size) + "[v];";
    std::string labels;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const auto& clip = clips[i];
        double d = clip.duration;
        graph += "[" + std::to_string(i + 1) + ":a]volume=" + shortest_number(non_negative(clip.volume));
        double fadeIn = std::min(d, non_negative(clip.fadeIn));
        if (fadeIn > 0) graph += ",afade=t=in:st=0:d=" + three_decimals(fadeIn);
        double fadeOut = std::min(d, non_negative(clip.fadeOut));
        if (fadeOut > 0)
            graph += ",afade=t=out:st=" + three_decimals(non_negative(d - fadeOut)) + ":d=" + three_decimals(fadeOut);
        std::string label = "[a" + std::to_string(i) + "]";
        // adelay takes milliseconds, and all=1 delays every channel, not only the first.
        graph += ",adelay=" + std::to_string(round_to_u64(non_negative(clip.start) * 1000.0)) + ":all=1" + label + ";";
        labels += label;
    }
    // normalize=0 keeps each clip's own volume instead of scaling by the input count;
    // duration=longest lets the mix run until the last clip ends.
    graph += labels + "amix=inputs=" + std::to_string(clips.size()) + ":duration=longest:normalize=0[aout]";
    return {graph, "[aout]"};
}

void picture_and_mix_args(FfmpegCommand& command, Resolution size,
                          const std::vector<ExportAudioClip>& clips) {
    // The empty case is handled here because the mix graph needs at least one clip.
    if (clips.empty()) {
        command.add("-vf").add(scale_filter(size));
        return;
    }
    auto mix = build_audio_mix_filter(size, clips);
    command.add("-filter_complex").add(mix.graph).add("-map").add("[v]").add("-map").add(mix.outputLabel);
}

} // namespace vr::exporting
