// The local-file scheme's answers: any absolute local path, given
// percent-encoded in the URL, with byte ranges for audio and video seeking.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vr {

struct LocalFileAnswer {
    int status = 200;                           // 200, 206, 404, 413 or 416
    std::string reason = "OK";
    std::map<std::string, std::string> headers; // Content-Type, Content-Range, Accept-Ranges
    std::string body;
};

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// Reads one "bytes=..." range against a file of `size` bytes: "a-b", "a-"
// and "-n". nullopt when the range cannot be satisfied or is malformed.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size);

// `encoded_path` is the URL path after the scheme's host, without its leading
// "/": the percent-encoded absolute path of the file.
LocalFileAnswer read_local_file(std::string_view encoded_path, const std::string* range_header);

} // namespace vr
