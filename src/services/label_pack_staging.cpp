/*
 * Locks a label-pack folder through an exclusive flock on its ".lock" file and hands out staging
 * folders whose files are renamed into place. acquire must come before create, because acquire
 * deletes every ".build-" folder it finds.
 */
#include "services/label_pack_staging.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

constexpr const char* kLockFile = ".lock";
constexpr std::string_view kStagePrefix = ".build-";

void remove_leftover_stages(const fs::path& folder) {
    std::error_code ec;
    // Cleanup is best-effort: a listing error ends the loop quietly, and each removal ignores its
    // own error.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().native().starts_with(kStagePrefix)) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

} // namespace

Outcome<LabelPackFolderLock> LabelPackFolderLock::acquire(const fs::path& folder) {
    // O_NOFOLLOW makes the open fail when ".lock" is a symbolic link.
    int fd = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail(storage::errno_to_string(errno));
    // A wait broken by a signal (EINTR) is retried. Any other error closes the descriptor and
    // fails.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        int err = errno;
        ::close(fd);
        return fail(storage::errno_to_string(err));
    }
    // Leftover stages are removed only while the lock is held, so a stage that another build is
    // still using is never deleted.
    remove_leftover_stages(folder);
    return LabelPackFolderLock(fd);
}

LabelPackFolderLock::~LabelPackFolderLock() {
    if (fd_ >= 0) ::close(fd_); // closing releases the lock
}

Outcome<LabelPackStage> LabelPackStage::create(const fs::path& folder) {
    auto made = storage::TemporaryFolder::make(folder, kStagePrefix);
    if (!made) return fail(made.error());
    return LabelPackStage(std::move(made.value()));
}

Outcome<Unit> LabelPackStage::publish(const std::string& name, const fs::path& target) const {
    // rename replaces the target in one step. The stage sits inside the destination folder, so
    // both paths are on the same file system.
    if (::rename(file(name).c_str(), target.c_str()) != 0) return fail(storage::errno_to_string(errno));
    return Unit{};
}

bool label_pack_file_exists(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace vr::services
