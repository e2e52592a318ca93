#include "storage/record_file.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

namespace vr::storage {

namespace {

// The bytes of a record's file that are locked (never its content's: open
// file description locks stand apart from what the file holds).
constexpr off_t kRunningByte = 0;
constexpr off_t kSettlingByte = 1;

// Locks one byte of the file without waiting: locks of one open file
// description, which go with it when it is closed or its process ends.
int lock_byte(int fd, short type, off_t at) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

bool busy(int err) { return err == EAGAIN || err == EACCES || err == EINTR; }

bool gone(int fd) {
    struct stat st;
    return ::fstat(fd, &st) != 0 || st.st_nlink == 0;
}

} // namespace

Outcome<Unit> RecordWriter::refused(int err) const { return fail(save_state_text(statePath_, errno_to_string(err), kind_)); }

Outcome<Unit> RecordWriter::begin(const SaveState& state, const std::string& projectName, const std::string& projectPath) {
    state_.reset(::fcntl(state.fd.get(), F_DUPFD_CLOEXEC, 0));
    statePath_ = state.path;
    if (!state_) return refused(errno);
    // Made and held under a name no one reads as a record, then named: a
    // record is never seen unheld while its save runs. Another window's
    // clean-up may take the new file in the moment before it is held; it is
    // then made afresh.
    for (int tries = 0;; ++tries) {
        id_ = new_record_id();
        const std::string temp = ".new-" + id_, name = save_record_name(id_);
        fd_.reset(::openat(state_.get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd_) return refused(errno);
        int err = lock_byte(fd_.get(), F_WRLCK, kRunningByte);
        if (!err) err = write_whole(fd_.get(), save_record_start(id_, projectName, projectPath), false);
        if (!err && ::renameat(state_.get(), temp.c_str(), state_.get(), name.c_str()) != 0) err = errno;
        if (!err) return Unit{};
        ::unlinkat(state_.get(), temp.c_str(), 0);
        fd_.reset();
        if (!(err == ENOENT || busy(err)) || tries == 3) return refused(err);
    }
}

std::string RecordWriter::next_hidden_name() { return hidden_file_name(id_, ++next_); }

Outcome<RecordWriter::Hidden> RecordWriter::create_hidden(int folder) {
    for (;;) {
        Hidden file{{}, next_hidden_name()};
        file.fd.reset(::openat(folder, file.name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (file.fd) return file;
        // Someone else's file, if the name was taken: not touched.
        if (errno != EEXIST) return fail(errno_to_string(errno));
    }
}

Outcome<Unit> RecordWriter::note(std::string_view lines, bool flush) {
    int err = write_whole(fd_.get(), lines, false);
    if (!err && flush && ::fdatasync(fd_.get()) != 0) err = errno;
    if (!err && flush && !durable_) {
        if (::fsync(state_.get()) != 0) err = errno;
        else durable_ = true;
    }
    if (err) return refused(err);
    return Unit{};
}

void RecordWriter::drop() {
    if (fd_) ::unlinkat(state_.get(), save_record_name(id_).c_str(), 0);
    keep();
}

void RecordWriter::keep() { fd_.reset(); }

Looked look_at_record(int state, const std::string& name, StateRecord& out, std::uint64_t upTo) {
    out.fd.reset(::openat(state, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!out.fd || !is_own_state_file(out.fd.get())) return Looked::NotOwn;
    // A lock that cannot be taken for another reason than a writer's is
    // taken for a writer's: nothing is acted on that might run.
    if (lock_byte(out.fd.get(), F_RDLCK, kRunningByte) != 0) return Looked::Running;
    struct stat st;
    if (::fstat(out.fd.get(), &st) != 0 || std::uint64_t(st.st_size) > kMaxSaveRecordBytes) return Looked::Unreadable;
    if (read_range_into(out.fd.get(), 0, std::min(std::uint64_t(st.st_size), upTo), out.text)) return Looked::Unreadable;
    return Looked::Dead;
}

Attempt hold_for_settling(StateRecord& record) {
    const Attempt held = retry_within_turn_wait([&] {
        const int err = lock_byte(record.fd.get(), F_WRLCK, kSettlingByte);
        return !err ? Attempt::Done : busy(err) ? Attempt::Again : Attempt::Failed;
    });
    if (held != Attempt::Done) return held;
    // A dead record's text no longer changes; the other window may have
    // removed it, once settled.
    return gone(record.fd.get()) ? Attempt::Failed : Attempt::Done;
}

} // namespace vr::storage
