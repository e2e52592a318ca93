/*
 * Makes a folder under a fresh random name with mkdtemp and removes it, with everything in it,
 * when the object goes; a move empties the source's path so only one owner removes it.
 */
#include "storage/temporary_folder.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

Outcome<TemporaryFolder> TemporaryFolder::make(const fs::path& parent, std::string_view prefix) {
    std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).native();
    // mkdtemp rewrites the six X characters in place, so pattern then holds the new folder's path.
    if (!::mkdtemp(pattern.data())) return fail(errno_to_string(errno));
    return TemporaryFolder(fs::path(pattern));
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

} // namespace vr::storage
