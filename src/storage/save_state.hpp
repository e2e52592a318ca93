// The program's own state for saves, private to the user who runs it: the
// folder where each save (and each import) keeps its record while it runs.
// Nothing in a project's folder (which may come from an archive or another
// user) stands for a record, so no file found there can make a save act.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/outcome.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

// "$XDG_STATE_HOME/vistaroam/saves", or "~/.local/state/vistaroam/saves":
// made when missing, readable and writable by its owner only, and refused
// when another user owns it. Found open to others, it is closed again, and
// the records it held are set aside unread: anyone may have written them.
struct SaveState {
    UniqueFd fd;
    std::filesystem::path path;
};
Outcome<SaveState> open_save_state();

// The refusal of a save whose record cannot be kept, and why.
std::string save_state_text(const std::filesystem::path& state, std::string_view reason);

// Whether a file of the state (a record, a turn) is this user's alone: a
// regular file that the user owns and no one else may write.
bool is_own_state_file(int fd);

// The record one save or import keeps while it runs, held locked so that
// no one takes it for a dead save's; and the hidden names of the files it
// stages, each carrying the record's id.
class RecordWriter {
public:
    RecordWriter() = default;
    RecordWriter(RecordWriter&&) = default;
    RecordWriter& operator=(RecordWriter&&) = default;

    // Makes the record, locked from its first moment, for the project file
    // `projectName` at `projectPath`.
    Outcome<Unit> begin(const SaveState& state, const std::string& projectName, const std::string& projectPath);
    const std::string& id() const { return id_; }
    bool active() const { return bool(fd_); }
    // The record's next hidden name.
    std::string next_hidden_name();
    // Appends to the record; with `flush`, on the disk when this returns.
    Outcome<Unit> note(std::string_view lines, bool flush);
    // The save is over: the record goes.
    void drop();
    // The save stopped with something left to end: the record stays, and
    // its lock goes with it, for the next save or open of the project.
    void keep();

private:
    UniqueFd state_;
    std::filesystem::path statePath_;
    UniqueFd fd_;
    std::string id_;
    std::uint64_t next_ = 0;
    bool durable_ = false; // the record's own name is on the disk
};

} // namespace vr::storage
