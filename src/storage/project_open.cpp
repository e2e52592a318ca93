#include "storage/project_open.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "storage/answer_size.hpp"
#include "storage/app_root.hpp"
#include "storage/ascii_case.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/dead_saves.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/json_reader.hpp"
#include "storage/json_writer.hpp"
#include "storage/path_guard.hpp"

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

// The text of a vector asset within what is left of the answer's budget, or
// why it is not read: past the budget it names the asset. A file is refused
// by its size before it is read (each byte answers as one byte at least), and
// by its escaped size once read.
// The staged file that will take `place` while a save is checked, if any.
const StagedReads::File* staged_file(const fs::path& place, const StagedReads* staged) {
    return staged ? staged->find(place) : nullptr;
}

// The text of the vector asset at `place`, read where `file` stages it
// while a save is checked; `naming` gives every failure the file's name, not
// only the budget's.
Outcome<std::string> asset_text(const fs::path& place, const StagedReads::File* file, AnswerBudget& budget,
                                bool naming) {
    auto label = [&] { return file ? file->label : path_text(place); };
    const std::uint64_t limit = std::min(budget.left, kMaxWholeFileBytes);
    auto text = read_utf8_file(file ? file->staged : place, limit);
    if (!text) {
        if (text.error() == file_too_large_text(limit)) return fail(opened_project_too_large_text(label()));
        if (naming) return fail(would_not_open_text(label(), text.error()));
        return text;
    }
    if (!budget.take(json_string_answer_size(text.value()))) return fail(opened_project_too_large_text(label()));
    return text;
}

// Makes asset paths absolute, fills in the texts of "geojson", "shp", "kml"
// and "gpx" assets whose file exists and drops `sourceDataUrl` of assets
// with a path. What it fills in counts against `budget`.
Outcome<Unit> inline_assets(Json& document, const fs::path& folder, AnswerBudget& budget, const StagedReads* staged) {
    auto assets = document.find("assets");
    if (assets == document.end() || !assets->is_array()) return Unit{};
    for (auto& asset : *assets) {
        if (!asset.is_object()) continue;
        auto source = asset.find("sourcePath");
        if (source == asset.end() || !source->is_string()) continue;
        if (auto fault = nul_in_path(source->get_ref<const std::string&>(), "An asset's `sourcePath`"))
            return fail(*fault);
        fs::path resolved = resolve_against(folder, source->get<std::string>());
        asset["sourcePath"] = path_text(resolved);
        budget.spend(json_string_answer_size(asset["sourcePath"].get_ref<const std::string&>()));
        const StagedReads::File* file = staged_file(resolved, staged);
        if (has_vector_text(asset) && has_metadata(file ? file->staged : resolved)) {
            auto text = asset_text(resolved, file, budget, staged != nullptr);
            if (!text) return fail(text.error());
            asset["sourceText"] = std::move(text.value());
        }
        asset.erase("sourceDataUrl");
    }
    return Unit{};
}

// How much longer than its text the library writes a number, at most.
constexpr std::uint64_t kLongestNumberGrowth = 5;

void append(std::string& out, char c, std::uint64_t limit) {
    if (out.size() >= limit) throw AnswerTooLarge{};
    out.push_back(c);
}

// Writes a container's members (an object's keys with them) one by one,
// through `member`.
template <class Member>
void write_members(std::string& out, Json& value, std::uint64_t limit, Member member) {
    const bool object = value.is_object();
    append(out, object ? '{' : '[', limit);
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) append(out, ',', limit);
        first = false;
        if (object) {
            write_json_within(out, Json(it.key()), limit);
            append(out, ':', limit);
        }
        member(it.value());
    }
    append(out, object ? '}' : ']', limit);
}

// Writes the document as the library writes it, giving back each asset's
// texts as soon as they are written: the answer and what is left of the tree
// then take about as much as the answer alone.
void write_document(std::string& out, Json& document, std::uint64_t limit) {
    auto assets = document.is_object() ? document.find("assets") : document.end();
    if (assets == document.end() || !assets->is_array()) return write_json_within(out, document, limit);
    Json* list = &*assets;
    write_members(out, document, limit, [&](Json& value) {
        if (&value != list) return write_json_within(out, value, limit);
        write_members(out, value, limit, [&](Json& asset) {
            if (!asset.is_object()) return write_json_within(out, asset, limit);
            write_members(out, asset, limit, [&](Json& member) {
                write_json_within(out, member, limit);
                if (member.is_string()) std::string().swap(member.get_ref<std::string&>());
            });
        });
    });
}

ProjectFile record_without_document(const fs::path& projectFile, std::string name) {
    return ProjectFile{path_text(projectFile), file_name_text(projectFile).value_or("Untitled.skyloom"),
                       std::move(name), {}};
}

// The room an answer's record leaves its document: the budget less the
// record's other fields, their keys and punctuation.
std::uint64_t document_room(const ProjectFile& record) {
    const std::uint64_t around = json_string_answer_size(record.path) + json_string_answer_size(record.fileName) +
                                 json_string_answer_size(record.name) + 64;
    return kMaxAnswerBytes - std::min(kMaxAnswerBytes, around);
}

} // namespace

bool has_vector_text(const Json& asset) {
    auto kind = asset.find("kind");
    if (kind == asset.end() || !kind->is_string()) return false;
    const auto& k = kind->get_ref<const std::string&>();
    return k == "geojson" || k == "shp" || k == "kml" || k == "gpx";
}

std::uint64_t opened_document_room(const fs::path& projectFile, const std::string& name) {
    return document_room(record_without_document(projectFile, name));
}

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
    if (!document.is_object()) return std::nullopt;
    auto url = document.find("thumbnailDataUrl");
    if (url != document.end() && url->is_string()) return url->get<std::string>();
    auto stored = document.find("thumbnailPath");
    if (stored == document.end() || !stored->is_string()) return std::nullopt;
    const std::string& text = stored->get_ref<const std::string&>();
    if (nul_in_path(text, "`thumbnailPath`")) return std::nullopt; // unreadable, like a missing file
    fs::path file;
    if (!text.empty() && text[0] == '/') file = text;
    else if (auto folder = parent_folder(projectFile)) file = *folder / text;
    else return std::nullopt;
    const StagedReads::File* stagedFile = staged_file(file, staged);
    auto bytes = read_file_bytes(stagedFile ? stagedFile->staged : file, kMaxThumbnailBytes);
    if (!bytes) return std::nullopt;
    return make_data_url(thumbnail_mime(file), bytes.value());
}

Outcome<ProjectFile> opened_project(Json document, const fs::path& projectFile, std::string name,
                                    std::uint64_t documentBytes, const StagedReads* staged) {
    auto folder = parent_folder(projectFile);
    if (!folder) return fail("Project path has no parent directory");
    ProjectFile record = record_without_document(projectFile, std::move(name));
    const std::uint64_t room = document_room(record);
    AnswerBudget budget{room};
    std::uint64_t thumbnailBytes = 0;
    if (document.is_object()) {
        if (auto inlined = inline_assets(document, *folder, budget, staged); !inlined) return fail(inlined.error());
        // The picture is left out, as an unreadable one is, when it does not
        // fit beside the rest; it is weighed last, as the one thing that can go.
        auto thumbnail = project_thumbnail_data_url(document, projectFile, staged);
        if (thumbnail && budget.take(json_string_answer_size(*thumbnail))) {
            thumbnailBytes = json_string_answer_size("thumbnailDataUrl") + 2 + json_string_answer_size(*thumbnail);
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
    std::uint64_t bound = kLongestNumberGrowth * documentBytes + (room - budget.left);
    if (bound > room) {
        bound = written_json_size(document);
        if (bound > room && thumbnailBytes) {
            document.erase("thumbnailDataUrl");
            bound -= std::min(bound, thumbnailBytes);
        }
        if (bound > room) return fail(answer_too_large_text(record.path));
    }
    // Room for the record's other fields in front of it, so that the answer
    // is made in place (address space only, until it is written).
    record.document.text.reserve(std::min(bound, room) + (kMaxAnswerBytes - room));
    try {
        write_document(record.document.text, document, room);
    } catch (const AnswerTooLarge&) {
        return fail(answer_too_large_text(record.path));
    }
    return record;
}

Outcome<ProjectFile> open_project_file(const std::string& path) {
    fs::path file(path);
    // Read under the folder's lock, once what a save that died left is settled.
    auto held = settle_project_for_open(file);
    auto text = read_utf8_file(file);
    if (!text) return fail(text.error());
    auto document = parse_json_file_text(text.value());
    if (!document) return fail(document.error());
    const std::uint64_t documentBytes = text.value().size();
    std::string().swap(text.value()); // its memory back before the assets' texts are read
    std::string name = opened_project_name(document.value(), file);
    return opened_project(std::move(document.value()), file, std::move(name), documentBytes);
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
