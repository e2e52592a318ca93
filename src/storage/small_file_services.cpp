// Small services on single paths: does it exist, its text, and showing an
// exported file in the desktop's file manager.
#include <sys/stat.h>

#include <algorithm>

#include "platform/process.hpp"
#include "storage/answer_size.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/path_guard.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

// A path with a NUL names nothing: the answer stays a boolean, as for any
// other malformed path.
bool path_exists(const std::string& path) {
    if (nul_in_path(path, "`path`")) return false;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The text answers as a JSON string, which escapes control characters to up
// to six bytes each: the answer, not only the file, stays within its budget.
Outcome<std::string> read_text_file(const std::string& path) {
    auto text = read_utf8_file(path, std::min(kMaxWholeFileBytes, kMaxAnswerBytes));
    if (text && json_string_answer_size(text.value()) > kMaxAnswerBytes) return fail(answer_too_large_text(path));
    return text;
}

// The file manager opens the folder itself, or the folder that holds the
// file. The file is never handed to the opener: that would open or run it.
// The folder goes as an absolute path, so the opener never takes it for an
// option or an address ("-x", "http:/host").
Outcome<Unit> reveal_export_path(const std::string& path) {
    struct stat st;
    fs::path folder;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folder = path;
    else folder = parent_folder(path).value_or(fs::path("/"));
    std::error_code ec;
    fs::path absolute = fs::absolute(folder, ec);
    if (ec) return fail(error_to_string(ec));
    if (auto error = platform::spawn_detached({"xdg-open", absolute.native()})) return fail(*error);
    return Unit{};
}

} // namespace vr::storage
