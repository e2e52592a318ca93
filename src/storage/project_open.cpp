#include "storage/project_open.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "storage/answer_size.hpp"
#include "storage/app_root.hpp"
#include "storage/ascii_case.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/dead_saves.hpp"
#include "storage/error_text.hpp"
#include "storage/file_identity.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/json_memory.hpp"
#include "storage/json_reader.hpp"
#include "storage/json_writer.hpp"
#include "storage/path_guard.hpp"
#include "storage/project_folder.hpp"
#include "storage/save_state.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

std::string thumbnail_mime(const fs::path& file) {
    const std::string ext = ascii_lower(file_extension(file).value_or(""));
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "webp") return "image/webp";
    return "image/png";
}

// A thumbnail is a small picture; a larger file is no thumbnail of ours.
constexpr std::uint64_t kMaxThumbnailBytes = std::uint64_t(32) << 20;

bool has_metadata(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

// The staged file that will take `place` while a save is checked, if any.
const StagedReads::File* staged_file(const fs::path& place, const StagedReads* staged) {
    return staged ? staged->find(place) : nullptr;
}

// What is left of `a` once `b` is taken from it: nothing when `b` is more.
std::uint64_t left_of(std::uint64_t a, std::uint64_t b) { return a - std::min(a, b); }

// What an open has left as it fills the document in: bytes of the answer,
// and memory beside the tree once the file's text is given back. That memory
// holds the answer and what the open adds to the tree meanwhile (absolute
// paths, the thumbnail), so that the open stays within the file's budget.
struct OpenRoom {
    std::uint64_t answer;    // the answer's room for the document
    std::uint64_t memory;    // the memory beside the tree
    std::uint64_t taken = 0; // bytes of the answer counted so far
    std::uint64_t held = 0;  // bytes the open has added to the tree

    // The most the written document may take.
    std::uint64_t limit() const { return std::min(answer, left_of(memory, held)); }
    std::uint64_t left() const { return left_of(limit(), taken); }
    // Counts `bytes` of answer, and `kept` bytes that the tree holds beside
    // them, when both fit; false, counting nothing, when they do not.
    bool take(std::uint64_t bytes, std::uint64_t kept = 0) {
        if (bytes > left_of(answer, taken) || bytes + kept > left_of(memory, held + taken)) return false;
        taken += bytes;
        held += kept;
        return true;
    }
};

// The bytes read from an asset's file at once: its text is never held whole.
constexpr std::uint64_t kTextPiece = std::uint64_t(1) << 20;

// The length of `bytes` less a last character that they cut short.
std::size_t whole_characters(std::string_view bytes) {
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, bytes.size()); ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((c & 0xC0) == 0x80) continue; // a continuation byte
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size(); // no lead byte near the end: the check decides
}

// Reads the first `size` bytes of the open file `fd` as text, a piece at a
// time, each piece checked as UTF-8 and ending on a whole character, and
// hands the pieces to `piece` in order. Gives why they are not read, in the
// words of reading the file whole.
template <class Piece>
std::optional<std::string> read_text_pieces(int fd, std::uint64_t size, Piece piece) {
    std::string bytes; // one piece at a time, its room kept
    for (std::uint64_t at = 0; at < size;) {
        if (auto failed = read_range_into(fd, at, std::min(kTextPiece, size - at), bytes)) return failed;
        std::string_view text = bytes;
        if (at + text.size() < size) text = text.substr(0, whole_characters(text));
        if (!is_valid_utf8(text)) return kNotUtf8Text;
        piece(text);
        at += text.size();
    }
    return std::nullopt;
}

// Tests look at the open as it reads a text the first time, and change a
// file between its two reads; the program sets neither.
TextReadHook g_countHook = nullptr;
TextReadHook g_rereadHook = nullptr;

// The text of a vector asset, counted when the document is filled in and
// written from its file when the answer reaches it, so that it is never
// held beside its copy. The file is read again only as the count found it.
struct FileText {
    const Json* slot;                 // the asset's `sourceText`, empty until written
    fs::path place;                   // the asset's file
    const StagedReads::File* staged;  // where a save stages it, if it does
    struct stat counted {};           // the file as it was counted (see same_version)
    std::uint64_t answerBytes = 0;    // its text as the answer writes it
    UniqueFd held{};                  // the file counted in the folder's turn, read again through it

    const fs::path& read_from() const { return staged ? staged->staged : place; }
    std::string label() const { return staged ? staged->label : path_text(place); }
    // The refusal of a file that is not as it was counted: it names the
    // asset already, as the refusal of a text past the room does.
    std::string changed() const { return label() + " changed while it was read"; }

    // Why the text was not read within `limit` bytes: past them it names the
    // asset; with `naming` (a save's check) every failure does.
    std::string failure(const std::string& error, std::uint64_t limit, bool naming) const {
        if (error == file_too_large_text(limit)) return opened_project_too_large_text(label());
        if (naming) return would_not_open_text(label(), error);
        return error;
    }
};

// Reads the text of `text`'s file, of at most `limit` bytes, a piece at a
// time, to learn what it takes in the answer: a file is refused by its size
// before it is read (each byte answers as one byte at least). `open` opens
// it, as `open_regular_file` opens a path, given the most bytes it may have;
// `st` then tells what the file was seen to be. Gives the file, still open.
template <class Open>
Outcome<UniqueFd> measure_text(FileText& text, std::uint64_t limit, bool naming, struct stat& st, Open open) {
    if (g_countHook) g_countHook(text.read_from());
    Outcome<UniqueFd> file = open(limit, st);
    if (!file) return fail(text.failure(file.error(), limit, naming));
    std::uint64_t answerBytes = 2; // the quotes
    auto failed = read_text_pieces(file.value().get(), std::uint64_t(st.st_size), [&](std::string_view piece) {
        answerBytes += json_string_answer_size(piece) - 2;
    });
    if (failed) return fail(text.failure(*failed, limit, naming));
    text.counted = st;
    text.answerBytes = answerBytes;
    return file;
}

// The most bytes a file's text may have when it is counted with `room`.
std::uint64_t text_limit(const OpenRoom& room) { return std::min(room.left(), kMaxWholeFileBytes); }

// Counts the text of the vector asset `text` within what is left of the
// room: refused by its file's size before it is read, and by its escaped
// size once read.
Outcome<Unit> count_asset_text(FileText& text, OpenRoom& room, bool naming) {
    const std::uint64_t limit = text_limit(room);
    struct stat st {};
    auto byPath = [&](std::uint64_t most, struct stat& seen) { return open_regular_file(text.read_from(), most, seen); };
    if (auto measured = measure_text(text, limit, naming, st, byPath); !measured) return fail(measured.error());
    if (!room.take(text.answerBytes)) return fail(opened_project_too_large_text(text.label()));
    return Unit{};
}

// The text of a vector asset whose file lies in the project's own assets
// folder, counted in the folder's turn, before the open reaches it: taken
// into the room when it does, as counting it then would have decided.
struct OwnText {
    std::size_t asset;                    // its place among the document's assets
    FileText text;                        // counted, unless `failure` says why not
    std::optional<std::uint64_t> size{};  // the file's size, when it was seen to be a regular file
    std::optional<std::string> failure{}; // why its text was not counted

    Outcome<Unit> take(OpenRoom& room) const {
        // A file past the room is refused by its size first, as one read now would be.
        if (size && *size > text_limit(room)) return fail(opened_project_too_large_text(text.label()));
        if (failure) return fail(*failure);
        if (!room.take(text.answerBytes)) return fail(opened_project_too_large_text(text.label()));
        return Unit{};
    }
};

// How many texts an open holds open from its turn to its answer: a few
// dozen at most, and a small share of the descriptors the process may have,
// so that holding them never keeps another file from opening. Beyond them a
// text is read again from its path, and refused if a save replaced it
// meanwhile: never mixed with the version that was counted.
std::size_t own_texts_held() {
    constexpr std::size_t kMostHeld = 64;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kMostHeld;
    return std::min<std::size_t>(kMostHeld, std::size_t(limit.rlim_cur / 8));
}

// What an open reads of the project's own files (those lexically inside its
// assets folder, reached from the project folder through real folders and
// not themselves links) in the folder's turn, so that a save cannot put
// another version of them in place halfway, while files elsewhere are read
// once the turn is given back: the texts of vector assets, in the assets'
// order, the first `own_texts_held()` held open so that their second read
// finds the version counted, and the thumbnail, held open to be read at the
// version the turn saw once the open knows the room it has for it. A file
// in the assets folder reached through a link may lie on a share that
// stops answering: it is read after the turn, as files elsewhere are.
struct OwnReads {
    fs::path assets;                      // the project's assets folder
    std::vector<OwnText> texts;           // in the assets' order
    std::size_t next = 0;                 // the first text the open has not reached
    std::vector<std::size_t> linked;      // assets in the assets folder left for after the turn, in order
    UniqueFd thumbnail;                   // when it lies in the assets folder, opened
    std::uint64_t thumbnailBytes = 0;     // its size then
    bool thumbnailLinked = false;         // it lies there, but is left for after the turn

    bool holds(const fs::path& file) const { return !assets.empty() && lies_inside(file, assets); }
    // Whether the asset at `asset`, of the file `file`, is taken as the turn read it.
    bool read_asset(std::size_t asset, const fs::path& file) const {
        return holds(file) && !std::binary_search(linked.begin(), linked.end(), asset);
    }
    bool read_thumbnail(const fs::path& file) const { return holds(file) && !thumbnailLinked; }
    // The text counted for the asset at `asset`, the assets being reached in
    // order; nothing when its file did not exist in the turn.
    OwnText* text_of(std::size_t asset) {
        if (next < texts.size() && texts[next].asset == asset) return &texts[next++];
        return nullptr;
    }
};

// Makes asset paths absolute, counts the texts of "geojson", "shp", "kml"
// and "gpx" assets whose file exists (to be written from their files into
// `texts`, in the assets' order) and drops `sourceDataUrl` of assets with a
// path. What it fills in counts against `room`; paths that do not fit
// refuse the document, which `project` names. Texts of the project's own
// files are taken as `own` counted them in the folder's turn.
Outcome<Unit> inline_assets(Json& document, const fs::path& folder, OpenRoom& room, const StagedReads* staged,
                            OwnReads* own, std::vector<FileText>& texts, const std::string& project) {
    auto assets = document.find("assets");
    if (assets == document.end() || !assets->is_array()) return Unit{};
    for (std::size_t k = 0; k < assets->size(); ++k) {
        Json& asset = (*assets)[k];
        if (!asset.is_object()) continue;
        auto source = asset.find("sourcePath");
        if (source == asset.end() || !source->is_string()) continue;
        if (auto fault = nul_in_path(source->get_ref<const std::string&>(), "An asset's `sourcePath`"))
            return fail(*fault);
        fs::path resolved = resolve_against(folder, source->get<std::string>());
        std::string path = path_text(resolved);
        if (!room.take(json_string_answer_size(path), json_memory::characters_block(path.size())))
            return fail(answer_too_large_text(project));
        asset["sourcePath"] = std::move(path);
        const StagedReads::File* file = staged_file(resolved, staged);
        FileText text{nullptr, std::move(resolved), file};
        if (has_vector_text(asset)) {
            bool counted = false;
            if (own && own->read_asset(k, text.place)) {
                if (OwnText* ownText = own->text_of(k)) {
                    if (auto taken = ownText->take(room); !taken) return taken;
                    text = std::move(ownText->text);
                    counted = true;
                }
            } else if (has_metadata(text.read_from())) {
                if (auto taken = count_asset_text(text, room, staged != nullptr); !taken) return taken;
                counted = true;
            }
            if (counted) {
                Json& slot = asset["sourceText"];
                slot = std::string();
                text.slot = &slot;
                texts.push_back(std::move(text));
            }
        }
        asset.erase("sourceDataUrl");
    }
    return Unit{};
}

// The largest picture whose data URL, held in the tree beside its copy in
// the answer, fits the memory left.
std::uint64_t thumbnail_room(const OpenRoom& room) {
    const std::uint64_t url = left_of(room.memory, room.held + room.taken) / 2;
    return std::min(kMaxThumbnailBytes, url < 128 ? 0 : (url - 128) / 4 * 3);
}

// How much longer than its text the library writes a number, at most.
constexpr std::uint64_t kLongestNumberGrowth = 5;

// How far an answer grows between two returns of freed memory to the system.
constexpr std::size_t kGiveBackStep = std::size_t(32) << 20;

// A failure to read an asset's text while the answer is written.
struct UnreadText {
    std::string error;
};

// Writes a document into its answer as the library writes it, giving back
// each member of each container as soon as it is written, and writing the
// asset texts from their files as it reaches them.
struct DocumentWriting {
    AnswerWriter& out;
    const std::string& answer;
    const std::vector<FileText>& texts;
    bool naming;
    std::size_t nextText = 0;
    std::size_t giveBackAt = kGiveBackStep;

    // Writes the text of the file as it was counted: a file that is another
    // by then, or whose text differs from the count in any way, is refused,
    // before its written text passes the count.
    void text(const FileText& text) {
        if (g_rereadHook) g_rereadHook(text.read_from());
        struct stat st;
        UniqueFd reopened;
        if (!text.held) {
            auto file = open_regular_file(text.read_from(), kAnySize, st);
            if (!file) throw UnreadText{text.failure(file.error(), kAnySize, naming)};
            reopened = std::move(file.value());
        }
        const int fd = text.held ? text.held.get() : reopened.get();
        auto asCounted = [&] { return ::fstat(fd, &st) == 0 && same_version(st, text.counted); };
        if (!asCounted()) throw UnreadText{text.changed()};
        std::uint64_t left = text.answerBytes - 2; // within the quotes
        out.character('"');
        auto failed = read_text_pieces(fd, std::uint64_t(text.counted.st_size), [&](std::string_view piece) {
            const std::uint64_t bytes = json_string_answer_size(piece) - 2;
            if (bytes > left) throw UnreadText{text.changed()};
            left -= bytes;
            out.characters(piece);
        });
        // The count found the text whole and UTF-8: what fails otherwise, or
        // answers otherwise, is no longer the file that was counted.
        if (failed && *failed != kNotUtf8Text && asCounted()) throw UnreadText{text.failure(*failed, kAnySize, naming)};
        if (failed || left != 0 || !asCounted()) throw UnreadText{text.changed()};
        out.character('"');
    }

    void value(Json& value) {
        if (value.is_object()) {
            auto& members = value.get_ref<Json::object_t&>();
            out.character('{');
            for (bool first = true; !members.empty(); first = false) {
                if (!first) out.character(',');
                out.key(members.begin()->first);
                out.character(':');
                this->value(members.begin()->second);
                members.erase(members.begin());
            }
            out.character('}');
        } else if (value.is_array()) {
            auto& items = value.get_ref<Json::array_t&>();
            out.character('[');
            for (std::size_t k = 0; k < items.size(); ++k) {
                if (k) out.character(',');
                this->value(items[k]);
            }
            Json::array_t().swap(items);
            out.character(']');
        } else if (nextText < texts.size() && &value == texts[nextText].slot) {
            text(texts[nextText++]);
        } else {
            out.value(value);
            value = nullptr;
        }
        // Freed cells amid the heap stay resident until they are handed back.
        if (answer.size() >= giveBackAt) {
            ::malloc_trim(0);
            giveBackAt = answer.size() + kGiveBackStep;
        }
    }
};

// An open's hold on the project's folder: its turn, shared with other
// opens, taken once what a save that died left is settled; and what the
// user is told of hidden files that nothing here can settle.
struct OpenTurn {
    std::optional<ProjectFolder> root; // nothing when the folder cannot be opened
    std::optional<std::string> notice;
};

// Takes the turn on the folder of `projectFile` for an open. Opens share
// it; one that finds a dead save that may be this project's takes it alone
// to settle that first. A folder that cannot be opened is read as it can
// be, and what fails is said then.
Outcome<OpenTurn> take_open_turn(const fs::path& projectFile) {
    OpenTurn out;
    auto root = open_project_folder(projectFile);
    if (!root) return out;
    auto state = open_save_state();
    if (auto turn = take_folder_turn(root.value(), TurnUse::Read); !turn) return fail(turn.error());
    if (state && may_hold_dead_saves(state.value(), root.value())) {
        if (auto turn = take_folder_turn(root.value(), TurnUse::Write); !turn) return fail(turn.error());
        if (auto settled = settle_dead_saves(root.value(), state.value(), SettleFor::Open); !settled)
            return fail(settled.error());
        if (auto shared = share_folder_turn(*root.value().turn, root.value().path); !shared) return fail(shared.error());
    }
    if (holds_unsettled_files(root.value(), state ? &state.value() : nullptr)) out.notice = unsettled_files_notice();
    out.root = std::move(root.value());
    return out;
}

ProjectFile record_without_document(const fs::path& projectFile, std::string name) {
    return ProjectFile{path_text(projectFile), file_name_text(projectFile).value_or("Untitled.skyloom"),
                       std::move(name), {}, std::nullopt};
}

// What an answer's record takes besides its document: its other fields,
// their keys and punctuation.
std::uint64_t record_bytes(const ProjectFile& record) {
    return json_string_answer_size(record.path) + json_string_answer_size(record.fileName) +
           json_string_answer_size(record.name) + (record.notice ? json_string_answer_size(*record.notice) : 4) + 64;
}

// The room an answer's record leaves its document.
std::uint64_t document_room(const ProjectFile& record) { return left_of(kMaxAnswerBytes, record_bytes(record)); }

// Where the document's thumbnail comes from: its own `thumbnailDataUrl`
// text, else the file its `thumbnailPath` names; neither when it has none.
struct ThumbnailSource {
    const std::string* url = nullptr;
    std::optional<fs::path> file;
};

ThumbnailSource thumbnail_source(const Json& document, const fs::path& projectFile) {
    if (!document.is_object()) return {};
    auto url = document.find("thumbnailDataUrl");
    if (url != document.end() && url->is_string()) return {&url->get_ref<const std::string&>(), std::nullopt};
    auto stored = document.find("thumbnailPath");
    if (stored == document.end() || !stored->is_string()) return {};
    const std::string& text = stored->get_ref<const std::string&>();
    if (nul_in_path(text, "`thumbnailPath`")) return {}; // unreadable, like a missing file
    if (!text.empty() && text[0] == '/') return {nullptr, fs::path(text)};
    if (auto folder = parent_folder(projectFile)) return {nullptr, *folder / text};
    return {};
}

// The document's own `thumbnailDataUrl` text, else its `thumbnailPath` file
// of at most `maxBytes` bytes as a data URL: the file `own` opened in the
// folder's turn when it is one of the project's own files.
std::optional<std::string> thumbnail_data_url(const Json& document, const fs::path& projectFile,
                                              const StagedReads* staged, std::uint64_t maxBytes, OwnReads* own) {
    const ThumbnailSource source = thumbnail_source(document, projectFile);
    if (source.url) return *source.url;
    if (!source.file) return std::nullopt;
    const fs::path& file = *source.file;
    std::string bytes;
    if (own && own->read_thumbnail(file)) {
        const UniqueFd held = std::move(own->thumbnail);
        if (!held || own->thumbnailBytes > maxBytes) return std::nullopt;
        if (read_range_into(held.get(), 0, own->thumbnailBytes, bytes)) return std::nullopt;
    } else {
        const StagedReads::File* stagedFile = staged_file(file, staged);
        auto read = read_file_bytes(stagedFile ? stagedFile->staged : file, maxBytes);
        if (!read) return std::nullopt;
        bytes = std::move(read.value());
    }
    return make_data_url(thumbnail_mime(file), bytes);
}

// The room an open of `document` has for its answer, made in `record`: the
// answer and the tree share what the file's budget leaves once its text is
// given back, as the text and the tree shared it while read.
OpenRoom opening_room(const Json& document, const ProjectFile& record) {
    return OpenRoom{document_room(record), left_of(room_beside_file_tree(document), record_bytes(record))};
}

// The names that lead from `folder` down to `file` as `file` is written
// ("." left out); nothing when it is not written as `folder` followed by
// them, climbs with "..", or ends in a separator: the walk would then not
// be the one the path names once a link lies on the way.
std::optional<std::vector<std::string>> names_down_to(const fs::path& file, const fs::path& folder) {
    auto names = [](const fs::path& path) {
        std::vector<std::string> out;
        for (const fs::path& part : path)
            if (part != ".") out.push_back(part.native());
        return out;
    };
    std::vector<std::string> below = names(file);
    const std::vector<std::string> above = names(folder);
    if (below.size() <= above.size() || !std::equal(above.begin(), above.end(), below.begin())) return std::nullopt;
    below.erase(below.begin(), below.begin() + std::ptrdiff_t(above.size()));
    if (std::any_of(below.begin(), below.end(), [](const std::string& name) { return name.empty() || name == ".."; }))
        return std::nullopt;
    return below;
}

// How the turn finds a file of the project's own.
enum class OwnPlace {
    Reached, // through real folders, and no link itself: read in the turn
    Missing, // it, or a folder on the way, does not exist
    Linked,  // through a link, or through what is no folder: read after the turn
};

struct OwnFile {
    OwnPlace place = OwnPlace::Linked;
    UniqueFd folder;  // the folder it lies in, when reached
    std::string name; // its name there
};

// Finds `file` from the project folder `folder`, open as `root`, one name
// at a time, never following a link nor looking past one.
OwnFile find_own_file(int root, const fs::path& file, const fs::path& folder) {
    OwnFile out;
    auto names = names_down_to(file, folder);
    if (!names) return out;
    out.folder.reset(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (std::size_t k = 0; out.folder && k + 1 < names->size(); ++k) {
        UniqueFd next(::openat(out.folder.get(), (*names)[k].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next && errno == ENOENT) out.place = OwnPlace::Missing;
        out.folder = std::move(next);
    }
    if (!out.folder) return out;
    out.name = names->back();
    struct stat st;
    if (::fstatat(out.folder.get(), out.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        out.place = errno == ENOENT ? OwnPlace::Missing : OwnPlace::Linked;
    else
        out.place = S_ISLNK(st.st_mode) ? OwnPlace::Linked : OwnPlace::Reached;
    return out;
}

// Reads the project's own files in the folder's turn: the texts of vector
// assets in its assets folder, and opens its thumbnail there, as `OwnReads`
// keeps them. They are counted in `room` as it would be with no other text in it,
// more than the open will have, so that each refusal found here is found
// again when the open reaches that asset, if not before; counting stops at
// the first, and at a path the open refuses. The files are found from the
// project folder held in the turn, open as `root` (-1 when it could not be
// opened: nothing is then read in the turn).
OwnReads read_own_files(const Json& document, const fs::path& projectFile, OpenRoom room, int root) {
    OwnReads own;
    auto folder = parent_folder(projectFile);
    auto assetsDir = project_assets_dir(projectFile);
    if (!folder || !assetsDir || !document.is_object()) return own;
    own.assets = std::move(assetsDir.value());
    const std::size_t mostHeld = own_texts_held();
    auto assets = document.find("assets");
    for (std::size_t k = 0; assets != document.end() && assets->is_array() && k < assets->size(); ++k) {
        const Json& asset = (*assets)[k];
        if (!asset.is_object()) continue;
        auto source = asset.find("sourcePath");
        if (source == asset.end() || !source->is_string()) continue;
        const std::string& named = source->get_ref<const std::string&>();
        if (nul_in_path(named, "An asset's `sourcePath`")) return own;
        fs::path place = resolve_against(*folder, named);
        if (!has_vector_text(asset) || !own.holds(place)) continue;
        const OwnFile found = find_own_file(root, place, *folder);
        if (found.place == OwnPlace::Linked) own.linked.push_back(k);
        if (found.place != OwnPlace::Reached) continue;
        OwnText& text = own.texts.emplace_back(OwnText{k, FileText{nullptr, std::move(place), nullptr}});
        struct stat st {};
        auto file = measure_text(text.text, text_limit(room), false, st, [&](std::uint64_t most, struct stat& seen) {
            return open_regular_file_at(found.folder.get(), found.name, most, seen);
        });
        if (S_ISREG(st.st_mode)) text.size = std::uint64_t(st.st_size);
        if (file && !room.take(text.text.answerBytes)) file = fail(opened_project_too_large_text(text.text.label()));
        if (!file) {
            text.failure = file.error();
            return own;
        }
        if (own.texts.size() <= mostHeld) text.text.held = std::move(file.value());
    }
    const ThumbnailSource thumbnail = thumbnail_source(document, projectFile);
    if (!thumbnail.url && thumbnail.file && own.holds(*thumbnail.file)) {
        const OwnFile found = find_own_file(root, *thumbnail.file, *folder);
        own.thumbnailLinked = found.place == OwnPlace::Linked;
        struct stat st {};
        if (found.place == OwnPlace::Reached)
            if (auto file = open_regular_file_at(found.folder.get(), found.name, kMaxThumbnailBytes, st)) {
                own.thumbnail = std::move(file.value());
                own.thumbnailBytes = std::uint64_t(st.st_size);
            }
    }
    return own;
}

// The answer for `document`, opened in `record` with `room`, as
// `opened_project` makes it; with `own`, the project's own files are taken
// as they were read in the folder's turn.
Outcome<ProjectFile> fill_opened_project(Json document, const fs::path& projectFile, ProjectFile record,
                                         OpenRoom room, std::uint64_t documentBytes, const StagedReads* staged,
                                         OwnReads* own) {
    auto folder = parent_folder(projectFile);
    if (!folder) return fail("Project path has no parent directory");
    std::vector<FileText> texts;
    std::uint64_t thumbnailBytes = 0, thumbnailHeld = 0;
    if (document.is_object()) {
        if (auto inlined = inline_assets(document, *folder, room, staged, own, texts, record.path); !inlined)
            return fail(inlined.error());
        // The picture is left out, as an unreadable one is, when it does not
        // fit beside the rest; it is weighed last, as the one thing that can go.
        auto thumbnail = thumbnail_data_url(document, projectFile, staged, thumbnail_room(room), own);
        if (thumbnail &&
            room.take(json_string_answer_size(*thumbnail), json_memory::characters_block(thumbnail->size()))) {
            thumbnailBytes = json_string_answer_size("thumbnailDataUrl") + 2 + json_string_answer_size(*thumbnail);
            thumbnailHeld = json_memory::characters_block(thumbnail->size());
            document["thumbnailDataUrl"] = std::move(*thumbnail);
        } else {
            document.erase("thumbnailDataUrl");
        }
    }
    // The document is counted as it is written. Written, it outgrows its
    // text only where the library writes a number in its own, longer form
    // ("1e15" is written "1000000000000000.0"), at most five times over; what
    // was filled in is counted already. A document that could outgrow the
    // room is counted before anything is written, so that one that does is
    // refused without building its answer.
    std::uint64_t bound = kLongestNumberGrowth * documentBytes + room.taken;
    if (bound > room.limit()) {
        bound = written_json_size(document);
        for (const FileText& text : texts) bound += text.answerBytes - 2; // beside their empty places
        if (bound > room.limit() && thumbnailBytes) {
            document.erase("thumbnailDataUrl");
            bound -= std::min(bound, thumbnailBytes);
            room.held -= thumbnailHeld;
        }
        if (bound > room.limit()) return fail(answer_too_large_text(record.path));
    }
    // Room for the record's other fields in front of it, so that the answer
    // is made in place (address space only, until it is written).
    record.document.text.reserve(std::min(bound, room.limit()) + (kMaxAnswerBytes - room.answer));
    try {
        AnswerWriter out(record.document.text, room.limit());
        DocumentWriting{out, record.document.text, texts, staged != nullptr}.value(document);
    } catch (const AnswerTooLarge&) {
        return fail(answer_too_large_text(record.path));
    } catch (const UnreadText& unread) {
        return fail(unread.error);
    } catch (const Json::exception& e) { // a text that is not UTF-8, which the reader never builds
        return fail(e.what());
    }
    return record;
}

} // namespace

bool has_vector_text(const Json& asset) {
    auto kind = asset.find("kind");
    if (kind == asset.end() || !kind->is_string()) return false;
    const auto& k = kind->get_ref<const std::string&>();
    return k == "geojson" || k == "shp" || k == "kml" || k == "gpx";
}

std::uint64_t opened_document_room(const fs::path& projectFile, const std::string& name) {
    // With room for a notice the open may bring beside it.
    ProjectFile record = record_without_document(projectFile, name);
    record.notice = unsettled_files_notice();
    return document_room(record);
}

void set_text_count_hook(TextReadHook hook) { g_countHook = hook; }
void set_text_reread_hook(TextReadHook hook) { g_rereadHook = hook; }

void StagedReads::add(const fs::path& place, fs::path staged, std::string label) {
    files_[normalize_lexically(place).native()] = File{std::move(staged), std::move(label)};
}

const StagedReads::File* StagedReads::find(const fs::path& place) const {
    auto it = files_.find(normalize_lexically(place).native());
    return it == files_.end() ? nullptr : &it->second;
}

std::string would_not_open_text(std::string_view what, std::string_view reason) {
    return std::string(what) + " would not open: " + std::string(reason);
}

std::optional<std::string> project_thumbnail_data_url(const Json& document, const fs::path& projectFile,
                                                      const StagedReads* staged) {
    return thumbnail_data_url(document, projectFile, staged, kMaxThumbnailBytes, nullptr);
}

Outcome<ProjectFile> opened_project(Json document, const fs::path& projectFile, std::string name,
                                    std::uint64_t documentBytes, const StagedReads* staged) {
    ProjectFile record = record_without_document(projectFile, std::move(name));
    const OpenRoom room = opening_room(document, record);
    return fill_opened_project(std::move(document), projectFile, std::move(record), room, documentBytes, staged,
                               nullptr);
}

Outcome<ProjectFile> open_project_file(const std::string& path) {
    fs::path file(path);
    // Read in the folder's turn, once what a save that died left is settled.
    auto held = take_open_turn(file);
    if (!held) return fail(held.error());
    auto text = read_utf8_file(file);
    if (!text) return fail(text.error());
    auto document = parse_json_file_text(text.value());
    if (!document) return fail(document.error());
    const std::uint64_t documentBytes = text.value().size();
    std::string().swap(text.value()); // its memory back before the assets' texts are read
    ProjectFile record = record_without_document(file, opened_project_name(document.value(), file));
    record.notice = std::move(held.value().notice);
    const OpenRoom room = opening_room(document.value(), record);
    // The project's own files are read in the turn, so that the open never
    // mixes two saved versions of them; files elsewhere (a share that may
    // stop answering) are read once the turn is given back, so that they
    // never hold up the saves and opens of other windows.
    OwnReads own = read_own_files(document.value(), file, room, held.value().root ? held.value().root->fd.get() : -1);
    held.value().root.reset();
    return fill_opened_project(std::move(document.value()), file, std::move(record), room, documentBytes, nullptr,
                               &own);
}

std::string opened_project_name(const Json& document, const fs::path& projectFile) {
    if (document.is_object())
        if (auto member = document.find("name"); member != document.end() && member->is_string())
            return member->get<std::string>();
    return file_stem_text(projectFile).value_or("Untitled");
}

Outcome<std::string> default_project_save_path(const std::string& name) {
    auto folder = default_projects_dir();
    if (!folder) return fail(folder.error());
    auto created = create_folders(folder.value());
    if (!created) return fail(created.error());
    return path_text(unique_project_path(folder.value(), name));
}

} // namespace vr::storage
