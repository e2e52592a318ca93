// The local-file scheme's answers: any absolute local path, given
// percent-encoded in the URL, with byte ranges for audio and video seeking.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vr {

struct LocalFileAnswer {
    int status = 200;                           // 200, 206, 404, 413, 416 or 503
    std::string reason = "OK";
    std::map<std::string, std::string> headers; // Content-Type, Content-Range, Accept-Ranges
    std::string body;
    // The body's share of the read budget, given back when the answer goes.
    std::shared_ptr<void> budgetShare;
};

// Bytes of large bodies (past the 16 MB of one open range) read into memory
// at once across all requests, so that parallel requests for whole files of
// hundreds of megabytes take turns instead of adding up. A read waits for
// room up to `wait`, then is answered 503. Smaller reads do not count: the
// carrier's few threads bound them.
class LocalReadBudget {
public:
    LocalReadBudget(std::uint64_t bytes, std::chrono::milliseconds wait) : bytes_(bytes), wait_(wait) {}

    // A share of `bytes` held until the returned value goes; nothing when no
    // room came within the wait (or at once, when `may_wait` is false).
    std::shared_ptr<void> take(std::uint64_t bytes, bool may_wait = true);

private:
    void give_back(std::uint64_t bytes);

    std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t bytes_;
    std::uint64_t used_ = 0;
    std::chrono::milliseconds wait_;
};

// The process's budget: 512 MB, the largest single read, so one read of any
// allowed size goes alone; a read waits up to 30 seconds.
LocalReadBudget& local_read_budget();

struct ByteRange {
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// Reads one "bytes=..." range against a file of `size` bytes: "a-b", "a-"
// and "-n". nullopt when the range cannot be satisfied or is malformed.
std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size);

// `encoded_path` is the URL path after the scheme's host, without its leading
// "/": the percent-encoded absolute path of the file.
// A large body holds its share of `budget` in `budgetShare`: a carrier keeps
// the share until the body has been sent. A carrier that serves on the
// window's thread passes `may_wait` false, so that a full budget is answered
// at once instead of holding the window.
LocalFileAnswer read_local_file(std::string_view encoded_path, const std::string* range_header,
                                LocalReadBudget& budget = local_read_budget(), bool may_wait = true);

} // namespace vr
