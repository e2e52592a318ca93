/*
 * Builds a label file from an extracted GeoNames dump, with Chinese place names where GeoNames
 * lists any. The shared alternate-names text is made available first: under a folder lock it is
 * downloaded and unpacked into a staging folder, then published beside the preset folders. That
 * text is read into a table holding one chosen Chinese name per place id. The dump is then
 * streamed line by line: with `landmarks` set, only rows passing is_landmark_row are kept, up to
 * kMaxLandmarkRows; each row whose id is in the table gets the Chinese name as its name and among
 * its alternate names. The output is flushed, synced and closed with every error checked.
 */
#include "services/geonames_label_pack.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>

#include "services/archive_member.hpp"
#include "services/label_pack_download.hpp"
#include "services/label_pack_staging.hpp"
#include "services/service_endpoints.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

constexpr const char* kAlternateNamesFolder = "alternateNames";
constexpr const char* kAlternateNamesText = "alternateNames.txt";
constexpr const char* kAlternateNamesArchive = "alternateNames.zip";
// 262144-byte (256 KiB) stdio buffers for the large dump and names files.
constexpr std::size_t kStreamBuffer = 1 << 18;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Full buffering with the large buffer; the File closes the stream on every early return.
Outcome<File> open_stream(const fs::path& path, const char* mode) {
    File file(std::fopen(path.c_str(), mode));
    if (!file) return fail(storage::errno_to_string(errno));
    std::setvbuf(file.get(), nullptr, _IOFBF, kStreamBuffer);
    return file;
}

// Lines of a UTF-8 text file: cut at "\n", a "\r" before it dropped.
class LineReader {
public:
    // Does not own the stream; the caller closes it.
    explicit LineReader(std::FILE* file) : file_(file) {}
    // getline allocates with malloc, so the buffer is released with free.
    ~LineReader() { std::free(buffer_); }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // A line, nothing at the end of the file, or the error text.
    Outcome<std::optional<std::string_view>> next() {
        // Cleared so a read error that sets no errno is reported as EIO.
        errno = 0;
        ssize_t got = ::getline(&buffer_, &capacity_, file_);
        // getline returns -1 at both end of file and error; ferror tells the two apart.
        if (got < 0) {
            if (std::ferror(file_)) return fail(storage::errno_to_string(errno ? errno : EIO));
            return std::optional<std::string_view>();
        }
        // A view into buffer_, valid only until the next call to next.
        std::string_view line(buffer_, std::size_t(got));
        if (line.ends_with('\n')) line.remove_suffix(1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        // One line that is not UTF-8 fails the whole read.
        if (!storage::is_valid_utf8(line)) return fail(storage::kNotUtf8Text);
        return std::optional<std::string_view>(line);
    }

private:
    std::FILE* file_;
    char* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};

// Keeps empty parts: "a,,b" gives "a", "", "b", and "" gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Looks only at three-byte UTF-8 sequences, enough for U+4E00 to U+9FFF: E4 B8 AD gives 0x4000 |
// 0xE00 | 0x2D = 0x4E2D, in range. Lines are already valid UTF-8, so continuation bytes are not
// checked.
bool has_cjk_ideograph(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        auto b0 = static_cast<unsigned char>(text[i]);
        if ((b0 & 0xF0) != 0xE0) continue;
        auto b1 = static_cast<unsigned char>(text[i + 1]), b2 = static_cast<unsigned char>(text[i + 2]);
        unsigned cp = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        if (cp >= 0x4E00 && cp <= 0x9FFF) return true;
        i += 2;
    }
    return false;
}

// Simplified codes score highest, then plain "zh", then traditional codes; 0 means the row is
// ignored.
int language_score(std::string_view code) {
    if (code == "zh-CN" || code == "zh-Hans") return 5;
    if (code == "zh") return 4;
    if (code == "zh-TW" || code == "zh-HK" || code == "zh-Hant") return 3;
    return 0;
}

// Transparent hashing lets find take a string_view without building a string.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
using ChineseNames = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

// Digits only after an optional sign; anything else, or overflow, is none.
std::optional<std::uint64_t> parse_digits(std::string_view text) {
    // Any character but a digit, a sign included, gives none; the overflow test keeps value * 10 +
    // digit within 64 bits.
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        unsigned digit = unsigned(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// A signed 64-bit number, 0 when the text is not one.
std::int64_t signed_or_zero(std::string_view text) {
    // "-9223372036854775808" is allowed and becomes INT64_MIN through the unsigned subtraction;
    // "", "x" and "+" give 0.
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    auto magnitude = parse_digits(text);
    if (!magnitude) return 0;
    if (negative) return *magnitude <= std::uint64_t(INT64_MAX) + 1 ? std::int64_t(0 - *magnitude) : 0;
    return *magnitude <= std::uint64_t(INT64_MAX) ? std::int64_t(*magnitude) : 0;
}

std::optional<std::uint64_t> population(std::string_view text) {
    // Only a "+" is allowed; "-5" gives none.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return parse_digits(text);
}

enum class LandmarkRule { always, high, present, never };

// Feature codes outside the three lists are never landmarks.
LandmarkRule landmark_rule(std::string_view code) {
    static constexpr std::string_view kAlways[] = {"STMS", "GULF", "FJDS", "RESN", "FRST", "TUND", "LKS", "STM",
                                                   "SEA",  "BAY",  "CHN",  "CNL",  "FJD",  "PRK",  "RES", "LK",
                                                   "ISLS", "DSRT", "MTS",  "ISL",  "MNMT", "RUIN", "MUS", "PYR"};
    static constexpr std::string_view kHigh[] = {"PASS", "CNYN", "CAPE", "VAL", "MT", "PK"};
    static constexpr std::string_view kPresent[] = {"TOWR", "CSTL", "ARCH", "AIRP", "PAL", "CH"};
    for (auto c : kAlways)
        if (c == code) return LandmarkRule::always;
    for (auto c : kHigh)
        if (c == code) return LandmarkRule::high;
    for (auto c : kPresent)
        if (c == code) return LandmarkRule::present;
    return LandmarkRule::never;
}

// "alternateNames/alternateNames.txt" beside the preset folder, fetched and
// unpacked first when it is missing. Builds of all GeoNames packs share it,
// one at a time.
Outcome<fs::path> alternate_names_text(const fs::path& presetFolder) {
    // A folder without a parent is used as the base itself.
    const fs::path base = storage::parent_folder(presetFolder).value_or(presetFolder);
    const fs::path folder = base / kAlternateNamesFolder;
    if (auto made = storage::create_folders(folder); !made) return fail(made.error());
    // Held until return, so concurrent builds wait and then find the text at the next check.
    auto lock = LabelPackFolderLock::acquire(folder);
    if (!lock) return fail(lock.error());
    const fs::path text = folder / kAlternateNamesText;
    // An existing text is used as it is.
    if (label_pack_file_exists(text)) return text;

    auto stage = LabelPackStage::create(folder);
    if (!stage) return fail(stage.error());
    const fs::path kept = folder / kAlternateNamesArchive;
    // A kept archive from an earlier run saves the download.
    const bool reuse = label_pack_file_exists(kept);
    const fs::path archive = reuse ? kept : stage.value().file(kAlternateNamesArchive);
    if (!reuse) {
        const std::string dumps = service_endpoints().geonamesDumps;
        auto fetched = download_label_pack_file(dumps + "/export/dump/" + kAlternateNamesArchive, dumps, archive);
        if (!fetched) return fail(fetched.error());
    }
    auto unpacked = extract_archive_member(archive, kAlternateNamesText, stage.value().file(kAlternateNamesText),
                                           kLabelPackMemberLimit);
    if (!unpacked) {
        // A kept archive that cannot be unpacked is fetched again next time.
        if (reuse) ::unlink(kept.c_str());
        return fail(unpacked.error());
    }
    // The archive is published before the text, so it is kept even if publishing the text then
    // fails.
    if (!reuse)
        if (auto moved = stage.value().publish(kAlternateNamesArchive, kept); !moved) return fail(moved.error());
    if (auto moved = stage.value().publish(kAlternateNamesText, text); !moved) return fail(moved.error());
    return text;
}

// Keeps one name per place id: the first name in a scored language, replaced by a later one whose
// score, plus 2 with ideographs, beats 3 for a stored name with ideographs or 1 for one without. A
// stored "zh-TW" ideograph name (3) gives way to a "zh-CN" one (5 + 2 = 7), and also to a plain
// "zh" name without ideographs (4).
Outcome<ChineseNames> read_chinese_names(const fs::path& path) {
    auto file = open_stream(path, "rbe");
    if (!file) return fail(file.error());
    ChineseNames names;
    LineReader lines(file.value().get());
    for (;;) {
        auto next = lines.next();
        if (!next) return fail(next.error());
        if (!next.value()) break;
        std::string_view line = *next.value();
        // Fields 1 (place id), 2 (language) and 3 (name) of at least four.
        std::size_t t0 = line.find('\t');
        if (t0 == std::string_view::npos) continue;
        std::size_t t1 = line.find('\t', t0 + 1);
        if (t1 == std::string_view::npos) continue;
        std::size_t t2 = line.find('\t', t1 + 1);
        if (t2 == std::string_view::npos) continue;
        std::size_t t3 = line.find('\t', t2 + 1);
        std::string_view id = line.substr(t0 + 1, t1 - t0 - 1);
        std::string_view language = line.substr(t1 + 1, t2 - t1 - 1);
        std::string_view name = storage::trim_unicode_space(
            line.substr(t2 + 1, t3 == std::string_view::npos ? std::string_view::npos : t3 - t2 - 1));
        if (id.empty() || name.empty()) continue;
        int score = language_score(language);
        // Rows in any other language are skipped.
        if (score == 0) continue;
        auto found = names.find(id);
        if (found == names.end()) {
            names.emplace(std::string(id), std::string(name));
            continue;
        }
        const bool ideographs = has_cjk_ideograph(name);
        const int candidate = score + (ideographs ? 2 : 0);
        const int stored = has_cjk_ideograph(found->second) ? 3 : 1;
        if (candidate > stored) found->second = std::string(name);
    }
    return names;
}

// True only when every byte went out; on failure errno holds the stream's error.
bool write_text(std::FILE* file, std::string_view text) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); }

} // namespace

bool is_landmark_row(const std::vector<std::string_view>& fields) {
    // Rows with fewer than 17 fields are never landmarks, and class "A" or "P" never is.
    if (fields.size() < 17) return false;
    if (fields[6] == "A" || fields[6] == "P") return false;
    const std::int64_t elevation = signed_or_zero(fields[15]);
    const std::int64_t model = signed_or_zero(fields[16]);
    const auto people = population(fields[14]);
    // High means an absolute value of at least 900 in field 15 or 16: "PK" with 850 and 1200
    // passes, with 850 and "" fails.
    const bool high = elevation > 899 || elevation < -899 || model > 899 || model < -899;
    // Present means any non-zero value in field 15 or 16, or a non-zero field 14.
    const bool present = elevation != 0 || model != 0 || (people && *people != 0);
    switch (landmark_rule(fields[7])) {
    case LandmarkRule::always: return true;
    case LandmarkRule::high: return high;
    case LandmarkRule::present: return present;
    case LandmarkRule::never: return false;
    }
    // Reached only for a value outside the four rules.
    return false;
}

Outcome<Unit> build_chinese_label_file(const fs::path& extracted, const fs::path& output, bool landmarks) {
    // The preset folder is the extracted dump's parent.
    auto presetFolder = storage::parent_folder(extracted);
    if (!presetFolder) return fail("Cannot resolve label pack directory");
    auto namesFile = alternate_names_text(*presetFolder);
    if (!namesFile) return fail(namesFile.error());
    auto names = read_chinese_names(namesFile.value());
    if (!names) return fail(names.error());
    const ChineseNames& table = names.value();

    auto dump = open_stream(extracted, "rbe");
    if (!dump) return fail(dump.error());
    // "wbe" truncates any earlier output and sets close-on-exec.
    auto out = open_stream(output, "wbe");
    if (!out) return fail(out.error());
    std::FILE* sink = out.value().get();
    LineReader lines(dump.value().get());
    std::size_t written = 0;
    // Reused across rows so each rewrite does not allocate anew.
    std::string rewritten;
    for (;;) {
        auto next = lines.next();
        if (!next) return fail(next.error());
        if (!next.value()) break;
        std::string_view line = *next.value();
        std::vector<std::string_view> fields = split(line, '\t');
        // Filtered before any rewrite, so skipped rows cost no table lookup.
        if (landmarks && !is_landmark_row(fields)) continue;
        std::string_view row = line;
        // Field 3 must exist, since it takes the alternate names.
        if (!table.empty() && fields.size() >= 4) {
            if (auto hit = table.find(fields[0]); hit != table.end()) {
                const std::string& chinese = hit->second;
                std::string alternates(fields[3]);
                bool listed = false;
                // Adds the name only when no comma piece equals it exactly: "Beijing,Peking"
                // becomes "Beijing,Peking,X", and "" becomes "X".
                for (auto piece : split(fields[3], ','))
                    if (piece == chinese) listed = true;
                if (!listed) alternates = alternates.empty() ? chinese : alternates + "," + chinese;
                rewritten.clear();
                // Rebuilt with the same number of fields: field 1 is the Chinese name, field 3 the
                // alternates, the rest unchanged.
                for (std::size_t i = 0; i < fields.size(); ++i) {
                    if (i > 0) rewritten += '\t';
                    rewritten += i == 1 ? std::string_view(chinese) : i == 3 ? std::string_view(alternates) : fields[i];
                }
                row = rewritten;
            }
        }
        if (!write_text(sink, row) || !write_text(sink, "\n")) return fail(storage::errno_to_string(errno));
        ++written;
        // Only rows actually written count toward the landmark cap.
        if (landmarks && written >= kMaxLandmarkRows) break;
    }
    // Flushed and synced before close so the whole file is on disk.
    if (std::fflush(sink) != 0 || ::fsync(::fileno(sink)) != 0) return fail(storage::errno_to_string(errno));
    // Released so the File does not close the stream again and the close result can be checked.
    std::FILE* closing = out.value().release();
    if (std::fclose(closing) != 0) return fail(storage::errno_to_string(errno));
    return Unit{};
}

} // namespace vr::services
