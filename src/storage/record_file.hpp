// A save's record as a file of the program's state (what it says is
// save_record.hpp's): made and written by the save (or the import) that
// keeps it, and held by it from its first moment to its last, so that no
// other window ever takes a running save's record for a dead one; then
// looked at and settled by the next saves and opens of its project.
//
// Two locks on the record's file tell the two apart: its writer holds the
// first byte for writing while it runs; a window looking at the record
// shares that byte for reading, which a running writer refuses and other
// lookers never do, so a look never resembles a running save; a window that
// settles the record holds the second byte alone, so that two windows (a
// project and its copy elsewhere) never settle one record at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/outcome.hpp"
#include "storage/folder_turn.hpp"
#include "storage/save_record.hpp"
#include "storage/save_state.hpp"
#include "storage/unique_fd.hpp"

namespace vr::storage {

// The record one save or import keeps while it runs, and the hidden names
// of the files it stages, each carrying the record's id.
class RecordWriter {
public:
    explicit RecordWriter(RecordOf kind = RecordOf::Save) : kind_(kind) {}
    RecordWriter(RecordWriter&&) = default;
    RecordWriter& operator=(RecordWriter&&) = default;

    // Makes the record, held from its first moment, for the project file
    // `projectName` at `projectPath`.
    Outcome<Unit> begin(const SaveState& state, const std::string& projectName, const std::string& projectPath);
    const std::string& id() const { return id_; }
    bool active() const { return bool(fd_); }
    // The record's next hidden name.
    std::string next_hidden_name();
    // A new file under the record's next free hidden name in the folder open
    // as `folder` (a name someone else took is passed over, untouched).
    struct Hidden {
        UniqueFd fd;
        std::string name;
    };
    Outcome<Hidden> create_hidden(int folder);
    // Appends to the record; with `flush`, on the disk when this returns.
    Outcome<Unit> note(std::string_view lines, bool flush);
    // The save is over: the record goes.
    void drop();
    // The save stopped with something left to end: the record stays, and
    // its hold goes with it, for the next save or open of the project.
    void keep();

private:
    Outcome<Unit> refused(int err) const;

    RecordOf kind_;
    UniqueFd state_;
    std::filesystem::path statePath_;
    UniqueFd fd_;
    std::string id_;
    std::uint64_t next_ = 0;
    bool durable_ = false; // the record's own name is on the disk
};

// A record of the state, open, and what was read of it.
struct StateRecord {
    UniqueFd fd;
    std::string text;
};

enum class Looked {
    Dead,       // no save holds it: its text is read
    Running,    // its save runs
    NotOwn,     // not this user's alone: never acted on
    Unreadable, // no save holds it, and it cannot be read
};

// Looks at the record `name` of the state (or one being made, ".new-…"),
// reading its first `upTo` bytes when no save holds it (a line cut there
// ends it). The look is shared with other windows' and never refuses a
// save.
Looked look_at_record(int state, const std::string& name, StateRecord& out,
                      std::uint64_t upTo = kMaxSaveRecordBytes);

// Takes a dead record for settling, alone, waiting a few seconds at most for
// another window that settles it (a dead record's text no longer changes).
// Again when the other window still holds it; Failed when it removed the
// record meanwhile.
Attempt hold_for_settling(StateRecord& record);

} // namespace vr::storage
