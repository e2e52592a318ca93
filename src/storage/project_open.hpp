// Opening project files: the stored document becomes the interface's shape
// again (thumbnail as a data URL, absolute asset paths, vector texts filled in).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

// Files a save has written beside the places they are to take, before it
// puts them there: opening's own checks read them where they stand, and name
// them as the save knows them.
struct StagedReads {
    struct File {
        std::filesystem::path staged;
        std::string label;
    };
    void add(const std::filesystem::path& place, std::filesystem::path staged, std::string label);
    // The staged file that will take `place`, if any.
    const File* find(const std::filesystem::path& place) const;

private:
    std::map<std::string, File> files_; // by the place's normalised path
};

// The answer for a project file whose stored document is `document`: asset
// paths made absolute, the texts of "geojson", "shp", "kml" and "gpx" assets
// whose file exists filled in, `sourceDataUrl` of assets with a path dropped,
// `thumbnailDataUrl` restored, and the document written. The answer stays
// within `kMaxAnswerBytes` and, with the tree it is written from, within the
// memory a project file is read in: an asset text past that room fails with
// a text that names the asset, a document past it with one that names the
// project, and a thumbnail that does not fit is left out. Asset texts are
// written into the answer from their files, never held beside their copy,
// and the tree is given back as the answer is written. `documentBytes` is the size of
// the document's text in the file. An asset's file that is not, when its
// text is written, the file its text was counted from, or whose text then
// differs from that count, fails with a text that names it, before the
// answer grows past the count. With `staged`, the files a save is about
// to put in place are read where they are staged, and a file that cannot be
// read fails with a text that names it.
Outcome<ProjectFile> opened_project(Json document, const std::filesystem::path& projectFile, std::string name,
                                    std::uint64_t documentBytes, const StagedReads* staged = nullptr);

// Whether opening fills in the text of an asset (an object) of this kind:
// "geojson", "shp", "kml" or "gpx".
bool has_vector_text(const Json& asset);

// The name opening gives a project: the document's `name` text, else the
// file's stem, else "Untitled".
std::string opened_project_name(const Json& document, const std::filesystem::path& projectFile);

// The bytes an opened project's answer leaves for its document, whatever it
// tells beside it.
std::uint64_t opened_document_room(const std::filesystem::path& projectFile, const std::string& name);

// The document's own `thumbnailDataUrl` text, else its `thumbnailPath` file as
// a data URL; nothing when there is neither or the file cannot be read.
std::optional<std::string> project_thumbnail_data_url(const Json& document, const std::filesystem::path& projectFile,
                                                      const StagedReads* staged = nullptr);

// Tests look at an open as it reads an asset's file to count its text, and
// change the file between that read and the one that writes it into the
// answer: the hooks are handed the file just before each read. The program
// never sets them.
using TextReadHook = void (*)(const std::filesystem::path& file);
using TextRereadHook = TextReadHook;
void set_text_count_hook(TextReadHook hook);
void set_text_reread_hook(TextRereadHook hook);

// The refusal of a save whose file `what` (a path, or an asset's name) would
// make opening the project fail with `reason`.
std::string would_not_open_text(std::string_view what, std::string_view reason);

} // namespace vr::storage
