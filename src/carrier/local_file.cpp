#include "carrier/local_file.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "carrier/content_type.hpp"
#include "storage/file_io.hpp"
#include "storage/path_guard.hpp"
#include "storage/percent_decoding.hpp"

namespace vr {

namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
    std::uint64_t value = 0;
    if (text.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An open-ended range ("bytes=a-") gets at most this much in one answer: a
// media element that asks for "bytes=0-" of a video of gigabytes gets its
// first part and asks on, rather than the whole file in memory at once.
constexpr std::uint64_t kMaxOpenRangeBytes = std::uint64_t(16) << 20;

LocalFileAnswer not_found() {
    LocalFileAnswer a;
    a.status = 404;
    a.reason = "Not Found";
    a.headers["Content-Type"] = "text/plain; charset=utf-8";
    a.body = "File not found";
    return a;
}

} // namespace

std::shared_ptr<void> LocalReadBudget::take(std::uint64_t bytes, bool may_wait) {
    std::unique_lock lock(mutex_);
    // A read larger than the whole budget goes when nothing else is read.
    const auto fits = [&] { return used_ == 0 || used_ + bytes <= bytes_; };
    if (!freed_.wait_for(lock, may_wait ? wait_ : std::chrono::milliseconds(0), fits)) return nullptr;
    used_ += bytes;
    return std::shared_ptr<void>(this, [bytes](LocalReadBudget* budget) { budget->give_back(bytes); });
}

void LocalReadBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    freed_.notify_all();
}

LocalReadBudget& local_read_budget() {
    static LocalReadBudget budget(storage::kMaxWholeFileBytes, std::chrono::seconds(30));
    return budget;
}

std::optional<ByteRange> parse_byte_range(std::string_view header, std::uint64_t size) {
    constexpr std::string_view prefix = "bytes=";
    if (header.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view spec = header.substr(prefix.size());
    if (spec.find(',') != std::string_view::npos) return std::nullopt; // one range only
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view from = spec.substr(0, dash);
    const std::string_view to = spec.substr(dash + 1);
    if (from.empty()) { // suffix: the last n bytes
        auto n = parse_number(to);
        if (!n || *n == 0 || size == 0) return std::nullopt;
        const std::uint64_t length = std::min(*n, size);
        return ByteRange{size - length, length};
    }
    auto first = parse_number(from);
    if (!first || *first >= size) return std::nullopt;
    std::uint64_t last = size - 1;
    if (!to.empty()) {
        auto end = parse_number(to);
        if (!end || *end < *first) return std::nullopt;
        last = std::min(*end, size - 1);
    }
    return ByteRange{*first, last - *first + 1};
}

LocalFileAnswer read_local_file(std::string_view encoded_path, const std::string* range_header, LocalReadBudget& budget,
                                bool may_wait) {
    const auto path = storage::percent_decode(encoded_path);
    if (!path || path->empty() || path->front() != '/') return not_found();
    if (storage::nul_in_path(*path, "The local file's address")) return not_found();
    // One look at the file gives both its kind and its size.
    struct stat st {};
    if (::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return not_found();
    const std::uint64_t size = std::uint64_t(st.st_size);

    LocalFileAnswer a;
    a.headers["Content-Type"] = std::string(content_type_for(*path));
    a.headers["Accept-Ranges"] = "bytes";
    ByteRange range{0, size};
    if (range_header) {
        auto wanted = parse_byte_range(*range_header, size);
        if (!wanted) {
            a.status = 416;
            a.reason = "Range Not Satisfiable";
            a.headers["Content-Range"] = "bytes */" + std::to_string(size);
            return a;
        }
        range = *wanted;
        if (!range_header->empty() && range_header->back() == '-')
            range.length = std::min(range.length, kMaxOpenRangeBytes);
        a.status = 206;
        a.reason = "Partial Content";
        a.headers["Content-Range"] = "bytes " + std::to_string(range.first) + "-" +
                                     std::to_string(range.first + range.length - 1) + "/" + std::to_string(size);
    }
    // Whatever was asked for, the whole file or a stated range, is read into
    // memory at once: past the whole-file limit it is refused.
    if (range.length > storage::kMaxWholeFileBytes) {
        a.status = 413;
        a.reason = "Content Too Large";
        a.headers["Content-Type"] = "text/plain; charset=utf-8";
        a.headers.erase("Content-Range");
        a.body = storage::file_too_large_text(storage::kMaxWholeFileBytes);
        return a;
    }
    if (range.length > kMaxOpenRangeBytes) {
        a.budgetShare = budget.take(range.length, may_wait);
        if (!a.budgetShare) {
            a.status = 503;
            a.reason = "Service Unavailable";
            a.headers = {{"Content-Type", "text/plain; charset=utf-8"}, {"Retry-After", "5"}};
            a.body = "Other large files are being read; try again shortly";
            return a;
        }
    }
    // Read through one descriptor that is checked again once open: a pipe put
    // in the file's place meanwhile cannot hold the thread that serves pages.
    auto bytes = storage::read_file_range(*path, range.first, range.length);
    if (!bytes) return not_found();
    a.body = std::move(bytes.value());
    return a;
}

} // namespace vr
