// Writing imported files into a project's assets folder: through real
// folders beneath the project's own assets folder only (as a save writes),
// each file first written whole under a hidden name of its own, on the disk,
// and then, in the folder's turn, given its name, the folder flushed before
// the import answers: an import never writes outside its project, never
// leaves half a file under a real name, never takes a name that a save of
// the project is putting in place, and the file it names is on the disk
// whatever stops the machine next.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"
#include "storage/project_folder.hpp"

namespace vr::storage {

// The folder an import writes into, made with its missing parents.
struct ImportFolder {
    ProjectFolder root;
    BeneathFolder folder;
    std::filesystem::path path;            // as the project file names it
    std::vector<std::filesystem::path> made; // the folders the import made, outermost first
};

// Opens (making it when missing) `folder`, a folder inside the assets
// folder of `projectFile`; refuses, with the save's text, a folder on the
// way that is a link leading outside that assets folder.
Outcome<ImportFolder> open_import_folder(const std::filesystem::path& projectFile, const std::filesystem::path& folder);

// How an imported file is named: the first free name of "{stem}.{ext}",
// "{stem}-2.{ext}" ... , or exactly "{stem}.{ext}" (just "{stem}" when the
// extension is empty), replacing a file there.
struct ImportName {
    std::string stem;
    std::string ext;
    bool unique = true;
};

// Writes `bytes` into the folder under the name; gives the file's path.
Outcome<std::filesystem::path> import_bytes(ImportFolder& folder, const ImportName& name, std::string_view bytes);
// Copies the regular file `from` into the folder under the name. The copy
// is made before the folder's turn is taken, so that a slow source keeps no
// other window waiting.
Outcome<std::filesystem::path> import_copy(ImportFolder& folder, const ImportName& name, const std::filesystem::path& from);

// Opens `folder`, a folder inside the assets folder of `projectFile`, as
// `open_import_folder` does, but makes nothing: a missing folder gives
// nothing.
Outcome<std::optional<ImportFolder>> open_existing_import_folder(const std::filesystem::path& projectFile,
                                                                 const std::filesystem::path& folder);

// An import whose caller writes the file itself (a download streamed into
// it): a file is created under a hidden name in the folder and its
// descriptor handed to `write`, which gives the file's name, or why it
// failed; the file is then given that name in the folder's turn. A file
// that is not placed is removed.
Outcome<std::filesystem::path> import_written(ImportFolder& folder,
                                              const std::function<Outcome<ImportName>(int fd)>& write);

// Takes the folder's turn, as placing an imported file does, for a caller
// that writes into a file of the folder in place (a log it appends to). The
// turn is held until the folder is closed.
Outcome<Unit> take_import_turn(ImportFolder& folder);

} // namespace vr::storage
