// What every FFmpeg run of an export shares: the format table, resolution and
// number texts, thread count, frame counts and the metadata comment.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "export/ffmpeg_command.hpp"

namespace vr::exporting {

enum class ExportFormat { Mp4H264, ProRes422, WebmVp9, PngSequence };

// Exact, case-sensitive; every unknown text is MP4 with H.264.
ExportFormat export_format(const std::string& text);

struct Resolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Unsigned 32-bit decimal: an optional "+" then digits only, with the integer
// parser's own failure texts.
Outcome<std::uint32_t> parse_u32(const std::string& text);
// "WIDTHxHEIGHT" with a lower-case x.
Outcome<Resolution> parse_resolution(const std::string& text);

// The picture size the encoder is given: H.264 in 4:2:0 needs even sides, so
// an odd side is rounded down to even (at least 2); other formats keep it.
Resolution encoded_size(ExportFormat format, Resolution size);

// Exactly three digits after the point, ties to even on the exact value.
std::string three_decimals(double value);
// The shortest text that reads back as the same double, never in exponent form.
std::string shortest_number(double value);
// Rounded to the nearest integer, halves away from zero; NaN and negatives give 0.
std::uint64_t round_to_u64(double value);
// max(value, 0) where NaN counts as 0 (and never -0).
double non_negative(double value);

// FFmpeg threads for a number of logical processors (0 = unknown).
unsigned threads_for_processors(unsigned processors);
void ffmpeg_threads_arg(FfmpegCommand& command);

// The format's video codec arguments, then its audio codec arguments when a
// clip is audible. A PNG sequence adds none.
void codec_args(FfmpegCommand& command, ExportFormat format, bool withAudio);

std::string metadata_comment(std::size_t keyframeCount);

// The default output inside `folder` for `stamp` ("{secs}" or "{secs}-{n}").
std::filesystem::path default_export_file_name(const std::filesystem::path& folder,
                                               const std::string& stamp, ExportFormat format);

// fps x max(duration, 1), rounded, between 1 and 4294967295.
std::uint32_t total_frames(std::uint32_t fps, double duration);

// "png" for a PNG sequence or frameFormat exactly "png", else "jpg".
std::string frame_extension_for(ExportFormat format, const std::optional<std::string>& frameFormat);
bool is_accepted_frame_extension(const std::string& ext);
inline std::string unsupported_extension_text(const std::string& ext) {
    return "Unsupported temporary frame extension: " + ext;
}

// "frame_000007.png": the index zero-padded to at least six digits.
std::string frame_file_name(std::uint32_t index, const std::string& ext);

} // namespace vr::exporting
