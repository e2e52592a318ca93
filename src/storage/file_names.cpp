/*
 * Chooses and normalises file names for projects and assets. sanitize_file_stem turns display text
 * into a stem of letters, digits, spaces, hyphens and underscores, which project_assets_dir and
 * unique_project_path build on. allocate_unique_file_name and unique_project_path probe the disk
 * with stat, adding numbered suffixes until a free name turns up. name_clash_key gives a case- and
 * compatibility-folded key for comparing names. The file also formats sizes and reads the current
 * time.
 */
#include "storage/file_names.hpp"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "storage/ascii_case.hpp"
#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

// The assets folder sits beside the project file and is named after its sanitised stem:
// /p/Trip.skyloom gives /p/Trip.assets, and no stem gives project.assets.
Outcome<fs::path> project_assets_dir(const fs::path& projectFile) {
    auto parent = parent_folder(projectFile);
    if (!parent) return fail("Project path has no parent directory");
    auto stem = file_stem_text(projectFile);
    std::string folder = stem ? sanitize_file_stem(*stem) : std::string("project");
    return *parent / (folder + ".assets");
}

std::string asset_kind_folder(std::string_view kind) {
    if (kind == "audio") return "audio";
    if (kind == "image") return "images";
    if (kind == "model") return "models";
    // Any other kind, including an unknown one, goes to vectors.
    return "vectors";
}

namespace {
bool kept_in_stem(UChar32 c) {
    if (c == ' ' || c == '-' || c == '_') return true;
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}
} // namespace

std::string sanitize_file_stem(std::string_view text) {
    std::string mapped;
    mapped.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative code point for malformed bytes. Each malformed sequence or
        // refused character becomes one hyphen, so "My/Trip?" maps to "My-Trip-" and trims to
        // "My-Trip".
        if (c >= 0 && kept_in_stem(c)) mapped.append(text.substr(start, i - start));
        else mapped.push_back('-');
    }
    // After mapping, the only white space left is the plain space.
    auto first = mapped.find_first_not_of(' ');
    if (first == std::string::npos) return "Untitled Earth Project";
    mapped = mapped.substr(first, mapped.find_last_not_of(' ') - first + 1);
    first = mapped.find_first_not_of('-');
    if (first == std::string::npos) return "Untitled Earth Project";
    return mapped.substr(first, mapped.find_last_not_of('-') - first + 1);
}

namespace {
bool taken(const fs::path& candidate) {
    struct stat st;
    return ::stat(candidate.c_str(), &st) == 0;
}
} // namespace

std::string name_clash_key(std::string_view name) {
    // Invalid UTF-8 or an ICU failure falls back to ASCII lowercasing alone.
    if (!is_valid_utf8(name)) return ascii_lower(name);
    UErrorCode status = U_ZERO_ERROR;
    // NFKC case folding makes names that differ only in case or compatibility form share one key.
    const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (U_FAILURE(status)) return ascii_lower(name);
    icu::UnicodeString folded =
        fold->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), int32_t(name.size()))), status);
    if (U_FAILURE(status)) return ascii_lower(name);
    std::string out;
    folded.toUTF8String(out);
    return out;
}

Outcome<fs::path> allocate_unique_file_name(const fs::path& folder, std::string_view stem, std::string_view ext,
                                            const std::function<bool(const fs::path&)>& claimed) {
    std::string s(stem), e(ext);
    // A candidate is free when stat finds nothing there and the optional `claimed` callback does
    // not rule it out.
    auto free = [&](const fs::path& candidate) { return !taken(candidate) && !(claimed && claimed(candidate)); };
    fs::path candidate = folder / (s + "." + e);
    if (free(candidate)) return candidate;
    // Tries "stem.ext", then "stem-2.ext" through "stem-9999.ext", and fails once all are taken.
    for (int n = 2; n <= 9999; ++n) {
        candidate = folder / (s + "-" + std::to_string(n) + "." + e);
        if (free(candidate)) return candidate;
    }
    return fail("Could not allocate a unique asset file name");
}

fs::path unique_project_path(const fs::path& folder, std::string_view displayName) {
    std::string s = sanitize_file_stem(displayName);
    fs::path candidate = folder / (s + ".skyloom");
    if (!taken(candidate)) return candidate;
    // Project copies use the " (2)" form. Past 9999, the name takes the current time in
    // milliseconds, which is not checked against the disk.
    for (int n = 2; n <= 9999; ++n) {
        candidate = folder / (s + " (" + std::to_string(n) + ").skyloom");
        if (!taken(candidate)) return candidate;
    }
    auto since = std::chrono::system_clock::now().time_since_epoch();
    long long millis = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    // A clock reading before the epoch is clamped to 0.
    if (millis < 0) millis = 0;
    return folder / (s + "-" + std::to_string(millis) + ".skyloom");
}

fs::path ensure_project_extension(const fs::path& path) {
    auto ext = file_extension(path);
    if (ext && *ext == kProjectExtension) return path;
    std::string native = path.native();
    while (native.size() > 1 && native.back() == '/') native.pop_back();
    auto slash = native.rfind('/');
    std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
    // With no usable last name, the path is returned unchanged.
    if (name.empty() || name == "." || name == "..") return path;
    // Another extension is cut off together with the character before it, then the project
    // extension is added.
    if (ext) native.resize(native.size() - ext->size() - 1);
    return fs::path(native + "." + kProjectExtension);
}

std::string format_size_label(std::uint64_t bytes) {
    char buffer[64];
    // Below 1024 the count is exact. Below 1 MiB it is whole KB as printf rounds, so 1536 gives "2
    // KB"; above that, one decimal of MB, so 1572864 gives "1.5 MB".
    if (bytes < 1024) return std::to_string(bytes) + " B";
    if (bytes < 1024 * 1024) {
        std::snprintf(buffer, sizeof buffer, "%.0f KB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    }
    return buffer;
}

Outcome<std::uint64_t> unix_time_secs() {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    // A negative clock reading is refused rather than cast to a huge unsigned value.
    if (since.count() < 0) return fail("second time provided was later than self");
    return static_cast<std::uint64_t>(secs);
}

} // namespace vr::storage
