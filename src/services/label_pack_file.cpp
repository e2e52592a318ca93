// Reading a label-pack file the user chose: its name, path, size label and
// whole text.
#include <cerrno>
#include <sys/stat.h>

#include <algorithm>

#include "services/commands.hpp"
#include "storage/answer_size.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace vr::services {

Outcome<TextAssetFile> read_label_pack_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(storage::errno_to_string(errno));
    auto text = storage::read_utf8_file(path, std::min(storage::kMaxWholeFileBytes, storage::kMaxAnswerBytes));
    if (!text) return fail(text.error());
    // The whole text goes to the page: the answer, not only the file, keeps the budget.
    if (storage::json_string_answer_size(text.value()) > storage::kMaxAnswerBytes)
        return fail(storage::answer_too_large_text(path));
    return TextAssetFile{storage::file_name_text(path).value_or("labels.txt"), storage::path_text(path),
                         storage::format_size_label(static_cast<std::uint64_t>(info.st_size)), std::move(text.value())};
}

} // namespace vr::services
