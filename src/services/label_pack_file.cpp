// Reading a label-pack file the user chose: its name, path, size label and
// whole text.
#include <cerrno>
#include <sys/stat.h>

#include "services/commands.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace vr::services {

Outcome<TextAssetFile> read_label_pack_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail(storage::errno_to_string(errno));
    // The whole text goes to the page: read as a text file is, within the answer's budget.
    auto text = storage::read_text_file(path);
    if (!text) return fail(text.error());
    return TextAssetFile{storage::file_name_text(path).value_or("labels.txt"), storage::path_text(path),
                         storage::format_size_label(static_cast<std::uint64_t>(info.st_size)), std::move(text.value())};
}

} // namespace vr::services
