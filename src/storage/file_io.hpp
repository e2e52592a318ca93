// Whole-file reads and writes with the user-facing error texts, and the
// lexical path rules (normalising, "lies inside", relative paths).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"
#include "storage/unique_fd.hpp"

struct stat;

namespace vr::storage {

// The most bytes any file is read whole: far above the largest label pack
// (a city gazetteer of some 30 MB) and vector asset a project holds, far below
// what would exhaust memory (a sparse file, a device that never ends).
inline constexpr std::uint64_t kMaxWholeFileBytes = std::uint64_t(512) << 20;

// The bytes of a regular file (links followed) of at most `maxBytes` bytes,
// or the error text. A device, a pipe or a socket is refused before it is
// opened, so that reading it can neither block nor run forever.
Outcome<std::string> read_file_bytes(const std::filesystem::path& path, std::uint64_t maxBytes = kMaxWholeFileBytes);
// Opens a regular file (links followed) of at most `maxBytes` bytes for
// reading; `st` then tells its size. A folder, a device, a pipe or a socket
// is refused before it is opened, so that reading it can neither block nor
// run forever.
Outcome<UniqueFd> open_regular_file(const std::filesystem::path& path, std::uint64_t maxBytes, struct stat& st);
// The same for the entry `name` of the folder open as `folder`, a link
// never followed: a link is refused, as what is not a regular file is.
Outcome<UniqueFd> open_regular_file_at(int folder, const std::string& name, std::uint64_t maxBytes, struct stat& st);
// Why a file of that metadata is not read, or nothing.
std::optional<std::string> unread_file_refusal(const struct stat& seen, std::uint64_t maxBytes);
inline constexpr std::uint64_t kAnySize = ~std::uint64_t(0);
// `length` bytes from offset `first` of an open file into `out`, which then
// holds exactly them; why not, when the read fails or the file ends first.
std::optional<std::string> read_range_into(int fd, std::uint64_t first, std::uint64_t length, std::string& out);
// `length` bytes from offset `first` of a regular file of any size, opened
// with the same care as `read_file_bytes`; the caller bounds `length`.
Outcome<std::string> read_file_range(const std::filesystem::path& path, std::uint64_t first, std::uint64_t length);
// The file's text; "stream did not contain valid UTF-8" when it is not UTF-8.
Outcome<std::string> read_utf8_file(const std::filesystem::path& path, std::uint64_t maxBytes = kMaxWholeFileBytes);
// The error text for a file longer than `maxBytes`, which states the limit.
std::string file_too_large_text(std::uint64_t maxBytes);
// Writes "{file}.tmp-{random}" in the same folder and renames it over the
// file, keeping the old file's permissions; with `durable`, the new contents
// reach the disk before the rename. On any failure the temporary file is
// removed and the previous file stays whole.
Outcome<Unit> write_file_atomically(const std::filesystem::path& path, std::string_view bytes, bool durable = true);
// The first half of that: writes "{file}.tmp-{random}" (the old file's
// permissions kept) and gives its path, for the caller to rename into place
// or remove. On failure nothing is left.
Outcome<std::filesystem::path> write_temporary_beside(const std::filesystem::path& path, std::string_view bytes,
                                                      bool durable);
// Gives the file `temp` in `folder` the permissions of the regular file
// `place` beside it, which it is to replace; nothing when there is none.
void keep_permissions(int folder, const std::string& place, const std::string& temp);
// Writes all of `bytes` to the descriptor, or copies all that is left of
// `from` to `to`; with `flush` the data reaches the disk. 0, or the errno.
// A copy of more than `most` bytes stops as soon as it passes them, having
// read at most one byte more, and gives kCopyPassedMost.
int write_whole(int fd, std::string_view bytes, bool flush);
int copy_whole(int from, int to, bool flush, std::uint64_t most = kAnySize);
inline constexpr int kCopyPassedMost = -1; // not an errno
// Twelve random hexadecimal digits, for the names of temporary files.
std::string random_file_suffix();
// The names of the entries of the folder open as `folder` that `keep`
// picks; none when it cannot be listed (opened for writing into only).
std::vector<std::string> names_in_folder(int folder, const std::function<bool(std::string_view)>& keep);
// Makes the folder's missing parents and itself, outermost first, with
// `mode`, noting each folder in `made` before it is made.
Outcome<Unit> make_missing_folders(const std::filesystem::path& folder, unsigned mode, std::vector<std::filesystem::path>& made);
// Creates the folder with all missing parents.
Outcome<Unit> create_folders(const std::filesystem::path& folder);

// The path with "." and empty components dropped and "a/.." folded, without
// looking at the disk ("X.assets/../../f" becomes "../f").
std::filesystem::path normalize_lexically(const std::filesystem::path& path);
// True when, after normalising both, `folder`'s components begin `path`'s.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);
// `path` relative to `folder` with "/" separators, both normalised; empty
// when `path` does not lie inside `folder`.
std::optional<std::string> relative_inside(const std::filesystem::path& path, const std::filesystem::path& folder);
// The path itself when absolute, else `base` joined with it.
std::filesystem::path resolve_against(const std::filesystem::path& base, const std::string& path);

} // namespace vr::storage
