#include "storage/project_save.hpp"

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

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

// Writes or copies one asset; gives where it now lies, or nothing for an asset
// with nothing to store.
Outcome<std::optional<fs::path>> store_asset(Json& asset, const fs::path& projectFolder, const fs::path& assetsDir) {
    std::string kind = text_member(asset, "kind", "geojson");
    std::string nameText = text_member(asset, "name", "asset");
    if (auto fault = nul_in_path(nameText, "An asset's `name`")) return fail(*fault);
    fs::path name = nameText;
    auto sourceIt = asset.find("sourcePath");
    std::optional<fs::path> source;
    if (sourceIt != asset.end() && sourceIt->is_string()) {
        const std::string& sourceText = sourceIt->get_ref<const std::string&>();
        if (auto fault = nul_in_path(sourceText, "An asset's `sourcePath`")) return fail(*fault);
        source = normalize_lexically(resolve_against(projectFolder, sourceText));
    }
    auto text = take_text(asset, "sourceText");
    auto dataUrl = take_text(asset, "sourceDataUrl");
    fs::path kindFolder = assetsDir / asset_kind_folder(kind);
    if (auto made = create_folders(kindFolder); !made) return fail(made.error());
    // Only a source that stays inside the assets folder after normalising is
    // rewritten in place; anything else gets a new file of its own.
    bool inside = source && lies_inside(*source, assetsDir);

    if (text) {
        fs::path target;
        if (inside) target = *source;
        else {
            auto unique = allocate_unique_file_name(kindFolder, stored_stem(name, "vector"), "geojson");
            if (!unique) return fail(unique.error());
            target = unique.value();
        }
        if (auto made = create_folders(target.parent_path()); !made) return fail(made.error());
        if (auto written = replace_file(target, *text); !written) return fail(written.error());
        return std::optional<fs::path>(target);
    }
    if (dataUrl) {
        fs::path target;
        if (inside) target = *source;
        else {
            auto unique = allocate_unique_file_name(kindFolder, stored_stem(name, "asset"),
                                                    file_extension(name).value_or("bin"));
            if (!unique) return fail(unique.error());
            target = unique.value();
        }
        auto bytes = decode_data_url(*dataUrl, "Invalid embedded asset data");
        if (!bytes) return fail(bytes.error());
        if (auto written = replace_file(target, bytes.value()); !written) return fail(written.error());
        return std::optional<fs::path>(target);
    }
    if (source) {
        struct stat st;
        if (::stat(source->c_str(), &st) != 0) return fail("Asset source is missing: " + path_text(*source));
        if (inside) return std::optional<fs::path>(*source);
        auto ext = file_extension(*source);
        auto unique = allocate_unique_file_name(kindFolder, stored_stem(*source, "asset"),
                                                ext && is_valid_utf8(*ext) ? *ext : std::string("bin"));
        if (!unique) return fail(unique.error());
        std::error_code ec;
        fs::copy_file(*source, unique.value(), ec);
        if (ec) return fail(error_to_string(ec));
        return std::optional<fs::path>(unique.value());
    }
    asset.erase("sourcePath");
    return std::optional<fs::path>();
}

// Writes the document to the target and answers it as opening would.
Outcome<ProjectFile> write_project(const fs::path& target, const std::string& name, Json document) {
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
    // The answer counts the document as opening it would.
    auto inlined = inline_project_assets(std::move(stored.value()), target, documentBytes);
    if (!inlined) return fail(inlined.error());
    return project_file_result(target, name, std::move(inlined.value()));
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
