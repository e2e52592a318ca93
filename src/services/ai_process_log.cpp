// append_ai_process_log: one event as one line of compact JSON (keys sorted)
// at the end of the session's log file in the project's assets folder,
// reached through real folders of the project only.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "services/commands.hpp"
#include "services/reply_text.hpp"
#include "storage/asset_import.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::services {

Outcome<std::string> append_ai_process_log(const AppendAiProcessLogRequest& request) {
    auto assetsDir = storage::project_assets_dir(request.projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = storage::open_import_folder(request.projectPath, assetsDir.value() / "logs" / "ai");
    if (!folder) return fail(folder.error());
    const std::string name = storage::sanitize_file_stem(request.sessionId) + ".jsonl";
    const fs::path file = folder.value().path / name;
    std::string line = compact_json(request.event) + "\n";
    // Appended in the folder's turn, so that no save of the project is
    // putting the folder's files in place meanwhile.
    if (auto turn = storage::take_import_turn(folder.value()); !turn) return fail(turn.error());
    // Non-blocking and not through a link: a pipe or a device put in the
    // log's place answers at once instead of holding the commands behind it.
    int fd = ::openat(folder.value().folder.fd.get(), name.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return fail(storage::errno_to_string(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("Not a regular file: a device, a pipe or a socket is not written to");
    }
    // One write call per line, so lines of concurrent writers never interleave.
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(fd, line.data() + done, line.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fail(storage::errno_to_string(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return fail(storage::errno_to_string(errno));
    return storage::path_text(file);
}

} // namespace vr::services
