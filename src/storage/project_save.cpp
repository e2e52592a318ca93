#include "storage/project_save.hpp"

#include <cmath>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "storage/answer_size.hpp"
#include "storage/app_root.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/save_record.hpp"
#include "storage/error_text.hpp"
#include "storage/file_dialogs.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/number_text.hpp"
#include "storage/path_guard.hpp"
#include "storage/json_reader.hpp"
#include "storage/json_writer.hpp"
#include "storage/project_open.hpp"
#include "storage/save_staging.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// Takes a member out of an object, giving its text when it was text.
std::optional<std::string> take_text(Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    std::optional<std::string> text;
    if (it->is_string()) text = std::move(it->get_ref<std::string&>());
    object.erase(it);
    return text;
}

std::string text_member(const Json& object, const char* key, const char* fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The stem of a name for a stored file, sanitised, or the fallback.
std::string stored_stem(const fs::path& name, const char* fallback) {
    auto stem = file_stem_text(name);
    return stem ? sanitize_file_stem(*stem) : fallback;
}

// One file a save stores, decided before anything is written: where it goes
// and what it holds (bytes to write, or a file to copy).
struct StoredFile {
    fs::path place;
    std::string bytes;
    std::optional<SaveStaging::Copy> copy; // a copy staged already
    std::string label;                     // how the checks name it
};

// Everything a save will write, planned from the document alone: the
// folders it makes and the files it stages, in the order the document
// names them. Each file is staged once the folders before its mark are made.
struct SavePlan {
    std::vector<fs::path> folders;
    std::vector<std::pair<std::size_t, StoredFile>> files;
};

// The thumbnail's data URL becomes preview/thumbnail.{jpg|png}.
Outcome<Unit> plan_thumbnail(Json& document, const fs::path& projectFolder, const fs::path& assetsDir,
                             SaveStaging& staging, SavePlan& plan) {
    auto url = take_text(document, "thumbnailDataUrl");
    if (!url) return Unit{};
    std::string ext = url->starts_with("data:image/jpeg") ? "jpg" : "png";
    auto bytes = decode_data_url(*url, "Invalid project thumbnail data");
    if (!bytes) return fail(bytes.error());
    fs::path preview = assetsDir / "preview";
    fs::path file = preview / ("thumbnail." + ext);
    auto relative = relative_inside(file, projectFolder);
    if (!relative) return fail("Thumbnail path is outside the project directory");
    if (auto usable = staging.check_place(file); !usable) return usable;
    staging.claim(file);
    plan.folders.push_back(preview);
    plan.files.push_back({plan.folders.size(), {file, std::move(bytes.value()), std::nullopt, path_text(file)}});
    document["thumbnailPath"] = *relative;
    return Unit{};
}

// How an asset is stored, decided from the document alone: from its text,
// its data URL, or its file; a new file goes into the kind's folder under a
// free name made of `stem` and `ext`.
struct AssetPlan {
    enum class From { Nothing, Text, Data, Source } from = From::Nothing;
    std::string kind;
    std::string name;
    std::optional<fs::path> source; // the normalised `sourcePath`
    bool inside = false;            // the source lies inside the assets folder
    fs::path kindFolder;
    std::string stem;
    std::string ext;
    bool vector = false; // its text counts in the opened project's answer
    std::string label;   // how the checks name it: its source, else its name
};

Outcome<AssetPlan> plan_asset(const Json& asset, const fs::path& projectFolder, const fs::path& assetsDir) {
    AssetPlan plan;
    plan.kind = text_member(asset, "kind", "geojson");
    plan.name = text_member(asset, "name", "asset");
    if (auto fault = nul_in_path(plan.name, "An asset's `name`")) return fail(*fault);
    const fs::path name = plan.name;
    auto sourceIt = asset.find("sourcePath");
    if (sourceIt != asset.end() && sourceIt->is_string()) {
        const std::string& sourceText = sourceIt->get_ref<const std::string&>();
        if (auto fault = nul_in_path(sourceText, "An asset's `sourcePath`")) return fail(*fault);
        plan.source = normalize_lexically(resolve_against(projectFolder, sourceText));
    }
    plan.kindFolder = assetsDir / asset_kind_folder(plan.kind);
    plan.vector = has_vector_text(asset);
    plan.label = plan.source ? path_text(*plan.source) : plan.name;
    // Only a source that stays inside the assets folder after normalising is
    // rewritten in place; anything else gets a new file of its own.
    plan.inside = plan.source && lies_inside(*plan.source, assetsDir);
    auto isText = [&](const char* key) {
        auto it = asset.find(key);
        return it != asset.end() && it->is_string();
    };
    if (isText("sourceText")) {
        plan.from = AssetPlan::From::Text;
        plan.stem = stored_stem(name, "vector");
        plan.ext = "geojson";
    } else if (isText("sourceDataUrl")) {
        plan.from = AssetPlan::From::Data;
        plan.stem = stored_stem(name, "asset");
        plan.ext = file_extension(name).value_or("bin");
    } else if (plan.source) {
        plan.from = AssetPlan::From::Source;
        plan.stem = stored_stem(*plan.source, "asset");
        auto ext = file_extension(*plan.source);
        plan.ext = ext && is_valid_utf8(*ext) ? *ext : std::string("bin");
    }
    return plan;
}

// Counts, as opening will, the least that the vector texts of the saved
// project take in its answer: a text kept as text answers as its JSON
// string; each byte of a file answers as one byte at least, with the
// string's quotes. Assets of other kinds count nothing. Refuses the asset
// that takes the count past the room, before its file is written or read.
struct TextCount {
    std::uint64_t room;
    std::uint64_t counted = 0;
    Outcome<Unit> add_text(const AssetPlan& asset, std::string_view text) {
        if (!asset.vector) return Unit{};
        return add(json_string_answer_size(text), asset.label);
    }
    Outcome<Unit> add_file(const AssetPlan& asset, std::uint64_t bytes) {
        if (!asset.vector) return Unit{};
        return add(bytes + 2, asset.label);
    }

private:
    Outcome<Unit> add(std::uint64_t bytes, const std::string& label) {
        counted += bytes;
        if (counted > room) return fail(opened_project_too_large_text(label));
        return Unit{};
    }
};

std::string missing_source_text(const fs::path& source) { return "Asset source is missing: " + path_text(source); }

Outcome<std::string> decode_asset_data(const std::string& dataUrl) {
    return decode_data_url(dataUrl, "Invalid embedded asset data");
}

// The size of an asset's source file as stat gives it. A missing source is
// refused, and so is one from outside the assets folder that is not a
// regular file, since it is to be copied.
Outcome<std::uint64_t> source_size(const AssetPlan& asset) {
    struct stat st;
    if (::stat(asset.source->c_str(), &st) != 0) return fail(missing_source_text(*asset.source));
    if (!asset.inside)
        if (auto refused = unread_file_refusal(st, kAnySize)) return fail(copy_refusal_text(*asset.source, *refused));
    return std::uint64_t(st.st_size);
}

// The least room any name the saved project may be opened under leaves its
// document: the name sent, the document's own and the file's stem.
std::uint64_t least_document_room(const Json& document, const fs::path& target, const std::string& name) {
    std::uint64_t room = opened_document_room(target, name);
    if (auto named = document.find("name"); named != document.end() && named->is_string())
        room = std::min(room, opened_document_room(target, named->get_ref<const std::string&>()));
    return std::min(room, opened_document_room(target, file_stem_text(target).value_or("Untitled")));
}

// The most bytes each vector source file may hold, by the asset's place:
// the size the count saw and the room the whole count left over. A file
// that grows past it meanwhile is refused by planning for certain.
using SourceBounds = std::map<std::size_t, std::uint64_t>;

// Runs the assets through the count in document order as the planning of
// the save will, each source file by the size stat gives it, so that what
// the sources' sizes, a missing source or one that cannot be copied refuse
// is refused before any file is copied, with the text and the asset that
// planning would give. What only the folder decides (its links, free names)
// is left to planning; so is the data of an asset that counts nothing.
Outcome<SourceBounds> count_before_copying(const Json& assets, const fs::path& projectFolder,
                                           const fs::path& assetsDir, std::uint64_t room) {
    TextCount texts{room};
    SourceBounds bounds;
    for (std::size_t k = 0; k < assets.size(); ++k) {
        const Json& asset = assets[k];
        if (!asset.is_object()) continue;
        auto planned = plan_asset(asset, projectFolder, assetsDir);
        if (!planned) return fail(planned.error());
        const AssetPlan& a = planned.value();
        Outcome<Unit> fits = Unit{};
        switch (a.from) {
        case AssetPlan::From::Text: fits = texts.add_text(a, asset.at("sourceText").get_ref<const std::string&>()); break;
        case AssetPlan::From::Data:
            if (a.vector) {
                auto bytes = decode_asset_data(asset.at("sourceDataUrl").get_ref<const std::string&>());
                if (!bytes) return fail(bytes.error());
                fits = texts.add_file(a, bytes.value().size());
            }
            break;
        case AssetPlan::From::Source: {
            auto bytes = source_size(a);
            if (!bytes) return fail(bytes.error());
            if (a.vector) bounds[k] = bytes.value();
            fits = texts.add_file(a, bytes.value());
            break;
        }
        case AssetPlan::From::Nothing: break;
        }
        if (!fits) return fail(fits.error());
    }
    for (auto& [k, most] : bounds) most += room - texts.counted;
    return bounds;
}

// The bound of the copy of asset `k`'s source, when its text counts.
std::optional<SaveStaging::CopyBound> copy_bound(const SourceBounds& bounds, std::size_t k, const AssetPlan& asset) {
    auto most = bounds.find(k);
    if (most == bounds.end()) return std::nullopt;
    return SaveStaging::CopyBound{most->second, opened_project_too_large_text(asset.label)};
}

// Copies of files outside the project, by the asset's place in `assets`:
// each staged before the folder's turn is taken, or why it is not.
using OutsideCopies = std::map<std::size_t, Outcome<SaveStaging::Copy>>;

// Copies the files from outside that the assets name, once the count has
// found that their sizes leave the save room (`name` is the name the save
// answers under). A source that goes missing meanwhile is noted for
// planning to refuse in its turn; so is a vector source that grows past
// what the count left room for, whose copy stops there. Nothing after a
// copy that failed is copied, since planning refuses the save at that
// asset.
Outcome<OutsideCopies> copy_outside_sources(const Json& document, const fs::path& projectFile,
                                            const std::string& name, SaveStaging& staging) {
    OutsideCopies copies;
    auto folder = parent_folder(projectFile);
    auto assetsDir = project_assets_dir(projectFile);
    if (!folder || !assetsDir || !document.is_object()) return copies;
    auto assets = document.find("assets");
    if (assets == document.end() || !assets->is_array()) return copies;
    std::vector<std::pair<std::size_t, AssetPlan>> outside;
    for (std::size_t k = 0; k < assets->size(); ++k) {
        const Json& asset = (*assets)[k];
        if (!asset.is_object()) continue;
        auto planned = plan_asset(asset, *folder, assetsDir.value());
        if (!planned || planned.value().from != AssetPlan::From::Source || planned.value().inside) continue;
        outside.emplace_back(k, std::move(planned.value()));
    }
    if (outside.empty()) return copies;
    const std::uint64_t room = least_document_room(document, projectFile, name);
    auto bounds = count_before_copying(*assets, *folder, assetsDir.value(), room);
    if (!bounds) return fail(bounds.error());
    for (const auto& [k, a] : outside) {
        auto bytes = source_size(a);
        const auto bound = copy_bound(bounds.value(), k, a);
        auto copy = bytes ? staging.copy(a.kindFolder, *a.source, bound) : fail(bytes.error());
        const bool failed = !copy;
        copies.emplace(k, std::move(copy));
        // Planning refuses the save at this asset, if not before: nothing
        // after it is needed.
        if (failed) break;
    }
    return copies;
}

// Plans one asset's file: its text, its data or a copy of its file (made
// already, in `copy`); the stored document keeps its path relative to the
// project folder.
Outcome<Unit> plan_asset_file(Json& asset, const fs::path& projectFolder, const fs::path& assetsDir,
                              SaveStaging& staging, TextCount& texts, SavePlan& plan,
                              const Outcome<SaveStaging::Copy>* copy) {
    auto planned = plan_asset(asset, projectFolder, assetsDir);
    if (!planned) return fail(planned.error());
    const AssetPlan& a = planned.value();
    // A text or data written in place keeps its file unless another file of
    // this save took a name a volume takes for the same (see `claim_in_place`).
    const bool inPlace = a.inside && (a.from == AssetPlan::From::Source || staging.claimed_exactly(*a.source));
    auto text = take_text(asset, "sourceText");
    auto dataUrl = take_text(asset, "sourceDataUrl");
    if (auto usable = staging.check_folder(a.kindFolder); !usable) return usable;
    plan.folders.push_back(a.kindFolder);
    auto target = [&]() -> Outcome<fs::path> {
        if (inPlace) return *a.source;
        return allocate_unique_file_name(a.kindFolder, a.stem, a.ext,
                                         [&](const fs::path& p) { return staging.claimed(p); });
    };

    StoredFile file;
    file.label = a.label;
    switch (a.from) {
    case AssetPlan::From::Text: {
        auto place = target();
        if (!place) return fail(place.error());
        if (auto fits = texts.add_text(a, *text); !fits) return fits;
        file.place = place.value();
        file.bytes = std::move(*text);
        plan.folders.push_back(file.place.parent_path());
        break;
    }
    case AssetPlan::From::Data: {
        auto place = target();
        if (!place) return fail(place.error());
        auto bytes = decode_asset_data(*dataUrl);
        if (!bytes) return fail(bytes.error());
        if (auto fits = texts.add_file(a, bytes.value().size()); !fits) return fits;
        file.place = place.value();
        file.bytes = std::move(bytes.value());
        break;
    }
    case AssetPlan::From::Source: {
        std::uint64_t bytes = 0;
        if (inPlace) {
            auto size = source_size(a);
            if (!size) return fail(size.error());
            bytes = size.value();
        } else {
            if (!copy || !*copy) return fail(copy ? copy->error() : missing_source_text(*a.source));
            file.copy = copy->value();
            bytes = file.copy->bytes;
        }
        if (auto fits = texts.add_file(a, bytes); !fits) return fits;
        auto place = target();
        if (!place) return fail(place.error());
        file.place = place.value();
        break;
    }
    case AssetPlan::From::Nothing:
        asset.erase("sourcePath");
        return Unit{};
    }
    auto relative = relative_inside(file.place, projectFolder);
    if (!relative) return fail("Asset path is outside the project directory");
    asset["sourcePath"] = *relative;
    staging.claim(file.place);
    // A file already in place that the save does not rewrite is read as it is.
    if (a.from != AssetPlan::From::Source || !inPlace) {
        if (auto usable = staging.check_place(file.place); !usable) return usable;
        plan.files.push_back({plan.folders.size(), std::move(file)});
    }
    return Unit{};
}

// Claims, before any new name is chosen, the files that assets keep in place
// in the assets folder, in the order the document names them. Of two that a
// volume takes for one name (case-folded, normalised), the first keeps its
// file and the second is written under a new name, so that neither's data
// is lost on a FAT or exFAT stick or a share. A path that is one of the
// staging's own hidden names is written under a new name too.
void claim_in_place(const Json& assets, const fs::path& projectFolder, const fs::path& assetsDir,
                    SaveStaging& staging) {
    for (const auto& asset : assets) {
        if (!asset.is_object()) continue;
        auto planned = plan_asset(asset, projectFolder, assetsDir);
        if (!planned || !planned.value().inside || planned.value().from == AssetPlan::From::Nothing) continue;
        const fs::path& place = *planned.value().source;
        // A hidden name of the staging's own is no place to keep a file.
        if (is_staged_file_name(place.filename().native())) continue;
        if (!staging.claimed(place)) staging.claim(place);
    }
}

// Plans every file the document carries inline or names outside the assets
// folder, and gives the document to store: the thumbnail and every asset's
// text, data or outside file go into the assets folder, and the document
// keeps paths relative to the project folder. Nothing is written here.
Outcome<Json> externalize_project_assets(Json document, const fs::path& projectFile, const std::string& name,
                                         SaveStaging& staging, SavePlan& plan, const OutsideCopies& copies) {
    auto folder = parent_folder(projectFile);
    if (!folder) return fail("Project path has no parent directory");
    auto assetsDir = project_assets_dir(projectFile);
    if (!assetsDir) return fail(assetsDir.error());
    if (!document.is_object()) return document;
    TextCount texts{least_document_room(document, projectFile, name)};
    if (auto thumbnail = plan_thumbnail(document, *folder, assetsDir.value(), staging, plan); !thumbnail)
        return fail(thumbnail.error());
    auto assets = document.find("assets");
    if (assets == document.end() || !assets->is_array()) return document;
    claim_in_place(*assets, *folder, assetsDir.value(), staging);
    for (std::size_t k = 0; k < assets->size(); ++k) {
        Json& asset = (*assets)[k];
        if (!asset.is_object()) continue;
        auto copy = copies.find(k);
        if (auto planned = plan_asset_file(asset, *folder, assetsDir.value(), staging, texts, plan,
                                           copy == copies.end() ? nullptr : &copy->second);
            !planned)
            return fail(planned.error());
    }
    return document;
}

// Makes the plan's folders and stages its files, each file's data given
// back once it is written.
Outcome<Unit> stage_plan(SavePlan& plan, SaveStaging& staging) {
    std::size_t made = 0;
    for (auto& [after, file] : plan.files) {
        for (; made < after; ++made)
            if (auto folder = staging.make_folder(plan.folders[made]); !folder) return folder;
        if (file.copy) {
            staging.place_copy(*file.copy, file.place, file.label);
            continue;
        }
        if (auto staged = staging.write(file.place, file.bytes, file.label); !staged) return staged;
        std::string().swap(file.bytes);
    }
    for (; made < plan.folders.size(); ++made)
        if (auto folder = staging.make_folder(plan.folders[made]); !folder) return folder;
    return Unit{};
}

// Saves the document to the target all or nothing: every file is staged
// beside its place and the staged set checked with opening's own code (the
// project file's size and tree, each vector text as stored, the answer)
// before anything is put in place, the project file last. A refusal leaves
// the previous version as it was and no new file behind.
Outcome<ProjectFile> write_project(const fs::path& target, const std::string& name, Json document) {
    SaveStaging staging;
    if (auto begun = staging.begin(target); !begun) return fail(begun.error());
    // Files from outside are copied before the folder's turn is taken, once
    // their sizes are known to leave the save room.
    auto copies = copy_outside_sources(document, target, name, staging);
    if (!copies) return fail(copies.error());
    if (auto turn = staging.take_turn(); !turn) return fail(turn.error());
    if (auto usable = staging.check_place(target); !usable) return fail(usable.error());
    SavePlan plan;
    auto stored = externalize_project_assets(std::move(document), target, name, staging, plan, copies.value());
    if (!stored) return fail(stored.error());
    const std::string place = path_text(target);
    auto text = project_file_text(stored.value(), kMaxWholeFileBytes);
    if (!text) return fail(would_not_open_text(place, file_too_large_text(kMaxWholeFileBytes)));
    if (auto reads = check_json_file_text(*text); !reads) return fail(would_not_open_text(place, reads.error()));
    if (auto staged = stage_plan(plan, staging); !staged) return fail(staged.error());
    if (auto staged = staging.write(target, *text, place); !staged) return fail(staged.error());
    const std::uint64_t documentBytes = text->size();
    std::string().swap(*text);
    // The answer is built as opening builds it, under the name opening
    // gives the project; the save answers under the name it was given, which
    // must leave the document room too.
    std::string openedName = opened_project_name(stored.value(), target);
    auto answer = opened_project(std::move(stored.value()), target, std::move(openedName), documentBytes, &staging.reads());
    if (!answer) return fail(answer.error());
    if (answer.value().document.text.size() > opened_document_room(target, name))
        return fail(answer_too_large_text(place));
    answer.value().name = name;
    if (auto committed = staging.commit(); !committed) return fail(committed.error());
    return answer;
}

} // namespace

namespace {

// Escapes only what JSON requires; all other characters stay UTF-8.
void append_string(std::string& out, const std::string& text) {
    out += '"';
    put_json_string_characters(text, [&](const char* bytes, std::size_t count) { out.append(bytes, count); });
    out += '"';
}

// The text would grow past its limit.
struct TextTooLong {};

void append_value(std::string& out, const Json& value, std::size_t indent, std::size_t limit) {
    if (out.size() > limit) throw TextTooLong{};
    switch (value.type()) {
    case Json::value_t::object:
    case Json::value_t::array: {
        bool object = value.is_object();
        if (value.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        out += object ? "{\n" : "[\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            out.append(indent + 2, ' ');
            if (object) {
                append_string(out, it.key());
                out += ": ";
            }
            append_value(out, it.value(), indent + 2, limit);
        }
        out += '\n';
        out.append(indent, ' ');
        out += object ? '}' : ']';
        return;
    }
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); return;
    case Json::value_t::number_float: {
        const double x = value.get<double>();
        out += std::isfinite(x) ? float_text(x) : "null";
        return;
    }
    default: out += value.dump(); // null, booleans, integers
    }
}

} // namespace

std::string project_file_text(const Json& document) {
    std::string out;
    append_value(out, document, 0, std::string::npos);
    return out;
}

std::optional<std::string> project_file_text(const Json& document, std::uint64_t limit) {
    std::string out;
    try {
        append_value(out, document, 0, std::size_t(limit));
    } catch (const TextTooLong&) {
        return std::nullopt;
    }
    if (out.size() > limit) return std::nullopt;
    return out;
}

Outcome<ProjectFile> save_project_file(SaveProjectRequest request) {
    auto folder = default_projects_dir();
    if (!folder) return fail(folder.error());
    if (auto made = create_folders(folder.value()); !made) return fail(made.error());
    fs::path target = request.path ? fs::path(*request.path) : unique_project_path(folder.value(), request.name);
    return write_project(target, request.name, std::move(request.document));
}

Outcome<std::optional<ProjectFile>> save_project_file_as(SaveProjectRequest request) {
    auto picked = show_save_project_dialog(request.name);
    if (picked.kind == PickerOutcome::Kind::Failed) return fail(picked.text);
    if (picked.kind == PickerOutcome::Kind::Nothing) return std::optional<ProjectFile>();
    fs::path target = ensure_project_extension(picked.text);
    std::string name = file_stem_text(target).value_or("Untitled");
    Json document = std::move(request.document);
    if (document.is_object()) document["name"] = name;
    auto saved = write_project(target, name, std::move(document));
    if (!saved) return fail(saved.error());
    return std::optional<ProjectFile>(std::move(saved.value()));
}

} // namespace vr::storage
