#include "storage/project_save.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/stat.h>

#include "storage/json_writer.hpp"
#include "storage/answer_size.hpp"
#include "storage/app_root.hpp"
#include "storage/base64.hpp"
#include "storage/commands.hpp"
#include "storage/error_text.hpp"
#include "storage/file_dialogs.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"
#include "storage/number_text.hpp"
#include "storage/path_guard.hpp"
#include "storage/project_open.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {

// Asset files are replaced whole too: a failed save never leaves a
// half-written file that the previous project file still refers to. Only the
// project file itself is flushed to disk before its rename.
Outcome<Unit> replace_file(const fs::path& path, std::string_view bytes) {
    return write_file_atomically(path, bytes, false);
}

// Takes a member out of an object, giving its text when it was text.
std::optional<std::string> take_text(Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    std::optional<std::string> text;
    if (it->is_string()) text = it->get<std::string>();
    object.erase(it);
    return text;
}

std::string text_member(const Json& object, const char* key, const char* fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

Outcome<Unit> store_thumbnail(Json& document, const fs::path& projectFolder, const fs::path& assetsDir) {
    auto url = take_text(document, "thumbnailDataUrl");
    if (!url) return Unit{};
    std::string ext = url->starts_with("data:image/jpeg") ? "jpg" : "png";
    auto bytes = decode_data_url(*url, "Invalid project thumbnail data");
    if (!bytes) return fail(bytes.error());
    fs::path preview = assetsDir / "preview";
    if (auto made = create_folders(preview); !made) return made;
    fs::path file = preview / ("thumbnail." + ext);
    if (auto written = replace_file(file, bytes.value()); !written) return written;
    auto relative = relative_inside(file, projectFolder);
    if (!relative) return fail("Thumbnail path is outside the project directory");
    document["thumbnailPath"] = *relative;
    return Unit{};
}

// The stem of a name for a stored file, sanitised, or the fallback.
std::string stored_stem(const fs::path& name, const char* fallback) {
    auto stem = file_stem_text(name);
    return stem ? sanitize_file_stem(*stem) : fallback;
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

// The file an asset's text or data goes to: its source when that lies inside
// the assets folder, else a new one.
Outcome<fs::path> stored_target(const AssetPlan& plan) {
    if (plan.inside) return *plan.source;
    return allocate_unique_file_name(plan.kindFolder, plan.stem, plan.ext);
}

// Writes or copies one asset; gives where it now lies, or nothing for an asset
// with nothing to store.
Outcome<std::optional<fs::path>> store_asset(Json& asset, const fs::path& projectFolder, const fs::path& assetsDir) {
    auto planned = plan_asset(asset, projectFolder, assetsDir);
    if (!planned) return fail(planned.error());
    const AssetPlan& plan = planned.value();
    auto text = take_text(asset, "sourceText");
    auto dataUrl = take_text(asset, "sourceDataUrl");
    if (auto made = create_folders(plan.kindFolder); !made) return fail(made.error());

    switch (plan.from) {
    case AssetPlan::From::Text: {
        auto target = stored_target(plan);
        if (!target) return fail(target.error());
        if (auto made = create_folders(target.value().parent_path()); !made) return fail(made.error());
        if (auto written = replace_file(target.value(), *text); !written) return fail(written.error());
        return std::optional<fs::path>(target.value());
    }
    case AssetPlan::From::Data: {
        auto target = stored_target(plan);
        if (!target) return fail(target.error());
        auto bytes = decode_data_url(*dataUrl, "Invalid embedded asset data");
        if (!bytes) return fail(bytes.error());
        if (auto written = replace_file(target.value(), bytes.value()); !written) return fail(written.error());
        return std::optional<fs::path>(target.value());
    }
    case AssetPlan::From::Source: {
        struct stat st;
        if (::stat(plan.source->c_str(), &st) != 0) return fail("Asset source is missing: " + path_text(*plan.source));
        if (plan.inside) return std::optional<fs::path>(*plan.source);
        auto target = stored_target(plan);
        if (!target) return fail(target.error());
        std::error_code ec;
        fs::copy_file(*plan.source, target.value(), ec);
        if (ec) return fail(error_to_string(ec));
        return std::optional<fs::path>(target.value());
    }
    case AssetPlan::From::Nothing: break;
    }
    asset.erase("sourcePath");
    return std::optional<fs::path>();
}

// ---- what the saved project will answer when it is opened -----------------

// The bytes a member `"key":value,` takes in a written object.
std::uint64_t member_bytes(std::string_view key, std::uint64_t valueBytes) {
    return json_string_answer_size(key) + 1 + valueBytes + 1;
}

std::uint64_t member_bytes(const Json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? 0 : member_bytes(key, written_json_size(*it));
}

// The most the stored file's path can take once made absolute: a new file's
// free name has at most a four-digit suffix.
std::uint64_t stored_path_bytes(const AssetPlan& plan) {
    if (plan.inside) return json_string_answer_size(path_text(*plan.source));
    return json_string_answer_size(path_text(plan.kindFolder / (plan.stem + "-9999." + plan.ext)));
}

// The bytes of the text opening reads back from the stored file: nothing
// when it will not read it.
Outcome<std::uint64_t> read_back_bytes(const Json& asset, const AssetPlan& plan, std::uint64_t room) {
    if (!has_vector_text(asset)) return std::uint64_t(0);
    switch (plan.from) {
    case AssetPlan::From::Text:
        return json_string_answer_size(asset["sourceText"].get_ref<const std::string&>());
    case AssetPlan::From::Data: {
        auto bytes = decode_data_url(asset["sourceDataUrl"].get_ref<const std::string&>(), "Invalid embedded asset data");
        if (!bytes) return fail(bytes.error());
        return json_string_answer_size(bytes.value());
    }
    case AssetPlan::From::Source: {
        struct stat st;
        if (::stat(plan.source->c_str(), &st) != 0) return std::uint64_t(0); // the save refuses it later
        if (std::uint64_t(st.st_size) > room) return std::uint64_t(st.st_size);
        auto text = read_file_bytes(*plan.source, room);
        if (!text) return fail(text.error());
        return json_string_answer_size(text.value());
    }
    case AssetPlan::From::Nothing: break;
    }
    return std::uint64_t(0);
}

// The large strings of a document (texts, data URLs) set aside while the
// rest of it is counted, and put back afterwards, whatever happens.
class SetAside {
public:
    ~SetAside() {
        for (auto& [slot, text] : held_) slot->swap(text);
    }
    // Takes the text out of `object[key]`, leaving an empty text in its place.
    void take(Json& object, const char* key) {
        auto it = object.find(key);
        if (it == object.end() || !it->is_string()) return;
        held_.emplace_back(&it->get_ref<std::string&>(), std::string());
        held_.back().first->swap(held_.back().second);
    }
private:
    std::vector<std::pair<std::string*, std::string>> held_;
};

// Refuses, before anything is written, a document that once saved would
// open with an answer past its budget, naming the asset whose text takes it
// past (the document itself when it is too large without them). Counts the
// document as opening will write it: its stored paths made absolute, the
// texts read back in place of the data it carries now, the thumbnail, which
// opening leaves out when it does not fit, not at all.
Outcome<Unit> check_opened_size(Json& document, const fs::path& target, const std::string& name) {
    if (!document.is_object()) return Unit{};
    auto folder = parent_folder(target);
    if (!folder) return fail("Project path has no parent directory");
    auto assetsDir = project_assets_dir(target);
    if (!assetsDir) return fail(assetsDir.error());
    // Opened later, the project is named by its document or its file: the
    // room is the least any of these names leaves.
    std::uint64_t room = opened_document_room(target, name);
    if (auto named = document.find("name"); named != document.end() && named->is_string())
        room = std::min(room, opened_document_room(target, named->get_ref<const std::string&>()));
    room = std::min(room, opened_document_room(target, file_stem_text(target).value_or("Untitled")));

    std::uint64_t added = 0, removed = 0;
    if (document.contains("thumbnailDataUrl")) {
        removed += member_bytes(document, "thumbnailPath");
        auto relative = relative_inside(assetsDir.value() / "preview" / "thumbnail.jpeg", *folder);
        added += member_bytes("thumbnailPath", json_string_answer_size(relative.value_or(path_text(assetsDir.value()))));
    }
    struct Text {
        std::string label;
        std::uint64_t bytes;
    };
    std::vector<Text> texts;
    SetAside setAside;
    setAside.take(document, "thumbnailDataUrl");
    auto assets = document.find("assets");
    if (assets != document.end() && assets->is_array()) {
        for (auto& asset : *assets) {
            if (!asset.is_object()) continue;
            auto plan = plan_asset(asset, *folder, assetsDir.value());
            if (!plan) return Unit{}; // the save refuses it with its own text
            removed += member_bytes(asset, "sourcePath");
            if (plan.value().from != AssetPlan::From::Nothing) {
                added += member_bytes("sourcePath", stored_path_bytes(plan.value()));
                auto bytes = read_back_bytes(asset, plan.value(), room);
                if (!bytes) return fail(bytes.error());
                if (bytes.value()) {
                    std::string label = plan.value().source ? path_text(*plan.value().source) : plan.value().name;
                    texts.push_back({std::move(label), member_bytes("sourceText", bytes.value())});
                }
            }
            // Stored as files: the document keeps neither.
            for (const char* key : {"sourceText", "sourceDataUrl"}) {
                setAside.take(asset, key);
                removed += member_bytes(asset, key);
            }
        }
    }
    removed += member_bytes(document, "thumbnailDataUrl");
    std::uint64_t base = written_json_size(document) + added;
    base -= std::min(base, removed);
    if (base > room) return fail(answer_too_large_text(path_text(target)));
    std::uint64_t total = base;
    for (const auto& text : texts) {
        total += text.bytes;
        if (total > room) return fail(opened_project_too_large_text(text.label));
    }
    return Unit{};
}

// Writes the document to the target and answers it as opening would.
Outcome<ProjectFile> write_project(const fs::path& target, const std::string& name, Json document) {
    if (auto fits = check_opened_size(document, target, name); !fits) return fail(fits.error());
    if (auto parent = parent_folder(target); parent && !parent->empty())
        if (auto made = create_folders(*parent); !made) return fail(made.error());
    auto stored = externalize_project_assets(std::move(document), target);
    if (!stored) return fail(stored.error());
    std::uint64_t documentBytes = 0;
    {
        const std::string text = project_file_text(stored.value());
        if (auto written = write_file_atomically(target, text); !written) return fail(written.error());
        documentBytes = text.size();
    }
    return opened_project(std::move(stored.value()), target, name, documentBytes);
}

} // namespace

Outcome<Json> externalize_project_assets(Json document, const fs::path& projectFile) {
    auto folder = parent_folder(projectFile);
    if (!folder) return fail("Project path has no parent directory");
    auto assetsDir = project_assets_dir(projectFile);
    if (!assetsDir) return fail(assetsDir.error());
    if (!document.is_object()) return document;
    if (auto thumbnail = store_thumbnail(document, *folder, assetsDir.value()); !thumbnail)
        return fail(thumbnail.error());
    auto assets = document.find("assets");
    if (assets == document.end() || !assets->is_array()) return document;
    for (auto& asset : *assets) {
        if (!asset.is_object()) continue;
        auto stored = store_asset(asset, *folder, assetsDir.value());
        if (!stored) return fail(stored.error());
        if (!stored.value()) continue;
        auto relative = relative_inside(*stored.value(), *folder);
        if (!relative) return fail("Asset path is outside the project directory");
        asset["sourcePath"] = *relative;
    }
    return document;
}

namespace {

// Escapes only what JSON requires; all other characters stay UTF-8.
void append_string(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                out += esc;
            } else {
                out += char(c);
            }
        }
    }
    out += '"';
}

void append_value(std::string& out, const Json& value, std::size_t indent) {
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
            append_value(out, it.value(), indent + 2);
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
    append_value(out, document, 0);
    return out;
}

Outcome<ProjectFile> save_project_file(const SaveProjectRequest& request) {
    auto folder = default_projects_dir();
    if (!folder) return fail(folder.error());
    if (auto made = create_folders(folder.value()); !made) return fail(made.error());
    fs::path target = request.path ? fs::path(*request.path) : unique_project_path(folder.value(), request.name);
    return write_project(target, request.name, request.document);
}

Outcome<std::optional<ProjectFile>> save_project_file_as(const SaveProjectRequest& request) {
    auto picked = show_save_project_dialog(request.name);
    if (picked.kind == PickerOutcome::Kind::Failed) return fail(picked.text);
    if (picked.kind == PickerOutcome::Kind::Nothing) return std::optional<ProjectFile>();
    fs::path target = ensure_project_extension(picked.text);
    std::string name = file_stem_text(target).value_or("Untitled");
    Json document = request.document;
    if (document.is_object()) document["name"] = name;
    auto saved = write_project(target, name, std::move(document));
    if (!saved) return fail(saved.error());
    return std::optional<ProjectFile>(std::move(saved.value()));
}

} // namespace vr::storage
