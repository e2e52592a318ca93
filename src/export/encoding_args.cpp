/*
 * Turns export settings into the pieces of FFmpeg command lines: format lookup, resolution
 * parsing, number texts in fixed forms, thread count, codec flags, default file names, and frame
 * counts and names. These are free functions with no shared state. The encoders call them while
 * they build an FfmpegCommand.
 */
#include "export/encoding_args.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

namespace vr::exporting {

ExportFormat export_format(const std::string& text) {
    if (text == "webm-vp9") return ExportFormat::WebmVp9;
    if (text == "prores-422") return ExportFormat::ProRes422;
    if (text == "png-sequence") return ExportFormat::PngSequence;
    return ExportFormat::Mp4H264;
}

// A lone "+" fails as an invalid digit, and "-" is rejected. Leading zeros are accepted. Checking
// after each digit in 64 bits stops before the value can overflow.
Outcome<std::uint32_t> parse_u32(const std::string& text) {
    std::size_t i = 0;
    if (!text.empty() && text[0] == '+') i = 1;
    if (text.empty()) return fail("cannot parse integer from empty string");
    if (i == text.size()) return fail("invalid digit found in string");
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return fail("invalid digit found in string");
        value = value * 10 + std::uint64_t(c - '0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return fail("number too large to fit in target type");
    }
    return std::uint32_t(value);
}

// Exactly one 'x' is allowed: "1920x1080" gives 1920 by 1080, and "x1080" fails on the empty
// width. Zero sides are not rejected here.
Outcome<Resolution> parse_resolution(const std::string& text) {
    auto x = text.find('x');
    if (x == std::string::npos || text.find('x', x + 1) != std::string::npos)
        return fail("Invalid resolution: " + text);
    auto width = parse_u32(text.substr(0, x));
    if (!width) return fail(width.error());
    auto height = parse_u32(text.substr(x + 1));
    if (!height) return fail(height.error());
    return Resolution{width.value(), height.value()};
}

Resolution encoded_size(ExportFormat format, Resolution size) {
    if (format != ExportFormat::Mp4H264) return size;
    // Example: 1921 becomes 1920, and 1 or 0 becomes 2.
    auto even = [](std::uint32_t side) { return side < 2 ? 2u : side - side % 2; };
    return {even(size.width), even(size.height)};
}

// A NaN compares false and -0.0 is not above 0, so both return +0.0.
double non_negative(double value) { return value > 0 ? value : 0.0; }

std::string three_decimals(double value) {
    // 400 bytes hold even the largest finite double in "%.3f", which has over 300 integer digits.
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

std::string shortest_number(double value) {
    char buf[400];
    // to_chars with a format but no precision gives the shortest round-trip text: 0.5 gives "0.5",
    // and 1e20 gives twenty digits with no exponent.
    auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return std::string(buf, result.ptr);
}

std::uint64_t round_to_u64(double value) {
    if (!(value > 0)) return 0;
    double r = std::round(value);
    // This literal rounds to 2^64 as a double, the first value a uint64 cannot hold, so larger
    // values saturate.
    if (r >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return std::uint64_t(r);
}

// Two processors are left free, then the count is clamped to 2..8: 4 gives 2, 8 gives 6, 16 gives
// 8, and unknown (0) gives 2.
unsigned threads_for_processors(unsigned processors) {
    if (processors == 0) return 2;
    unsigned n = processors < 2 ? 0 : processors - 2;
    if (n < 3) return 2;
    if (n > 8) return 8;
    return n;
}

void ffmpeg_threads_arg(FfmpegCommand& command) {
    command.add("-threads").add(std::to_string(threads_for_processors(std::thread::hardware_concurrency())));
}

void codec_args(FfmpegCommand& command, ExportFormat format, bool withAudio) {
    switch (format) {
    case ExportFormat::WebmVp9:
        // yuv420p: VP9 from RGB frames would otherwise be profile 1, which
        // many players refuse.
        command.add("-c:v").add("libvpx-vp9").add("-b:v").add("0").add("-crf").add("32").add("-pix_fmt").add("yuv420p");
        if (withAudio) command.add("-c:a").add("libopus").add("-b:a").add("160k");
        break;
    case ExportFormat::ProRes422:
        command.add("-c:v").add("prores_ks").add("-profile:v").add("3").add("-pix_fmt").add("yuv422p10le");
        if (withAudio) command.add("-c:a").add("pcm_s16le");
        break;
    case ExportFormat::PngSequence:
        break;
    case ExportFormat::Mp4H264:
        command.add("-c:v").add("libx264").add("-preset").add("veryfast").add("-pix_fmt").add("yuv420p").add("-crf").add("18");
        if (withAudio) command.add("-c:a").add("aac").add("-b:a").add("192k");
        break;
    }
}

std::string metadata_comment(std::size_t keyframeCount) {
    return "comment=Vistaroam export, " + std::to_string(keyframeCount) + " camera keyframes";
}

std::filesystem::path default_export_file_name(const std::filesystem::path& folder,
                                               const std::string& stamp, ExportFormat format) {
    std::string name = "vistaroam-" + stamp;
    switch (format) {
    case ExportFormat::WebmVp9: name += ".webm"; break;
    case ExportFormat::ProRes422: name += ".mov"; break;
    case ExportFormat::PngSequence: name += "-png-sequence"; break;
    case ExportFormat::Mp4H264: name += ".mp4"; break;
    }
    return folder / name;
}

std::uint32_t total_frames(std::uint32_t fps, double duration) {
    // NaN and any duration under one second count as one second; infinity stays and saturates
    // below unless fps is 0.
    double seconds = std::isnan(duration) ? 1.0 : std::max(duration, 1.0);
    double frames = std::round(double(fps) * seconds);
    if (!(frames >= 1)) return 1; // also 0 fps x infinity
    if (frames >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(frames);
}

std::string frame_extension_for(ExportFormat format, const std::optional<std::string>& frameFormat) {
    // Only an exact "png" selects PNG; "jpeg" or "PNG" still give "jpg".
    if (format == ExportFormat::PngSequence || (frameFormat && *frameFormat == "png")) return "png";
    return "jpg";
}

bool is_accepted_frame_extension(const std::string& ext) {
    return ext == "png" || ext == "jpg" || ext == "jpeg";
}

std::string frame_file_name(std::uint32_t index, const std::string& ext) {
    char buf[32];
    // "%06u" pads to six digits and grows past that; 32 bytes fit the ten digits of the largest
    // index.
    std::snprintf(buf, sizeof buf, "frame_%06u.", index);
    return buf + ext;
}

} // namespace vr::exporting
