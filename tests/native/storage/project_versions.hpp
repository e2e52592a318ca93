// Versions of a project that tell, once opened, whether it is one version
// whole or a mix of two: a thumbnail, a layer kept in place and a layer
// written anew on each version's first save.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "storage/base64.hpp"
#include "storage/commands.hpp"

namespace vr::test {

inline Json opened_document(const Outcome<ProjectFile>& answer) { return Json::parse(answer.value().document.text); }

// Version `tag` of the project named `stem`.
inline Json project_version(const std::string& stem, const std::string& tag) {
    using storage::make_data_url;
    return {{"name", stem},
            {"thumbnailDataUrl", make_data_url("image/jpeg", tag + " picture")},
            {"assets", Json::array({{{"kind", "geojson"}, {"name", "roads.geojson"},
                                     {"sourcePath", stem + ".assets/vectors/roads.geojson"}, {"sourceText", tag + " roads"}},
                                    {{"kind", "geojson"}, {"name", tag + ".geojson"}, {"sourceText", tag + " rivers"}}})}};
}

// The version the project opens as, "mixed" when its parts disagree.
inline std::string opened_version(const std::filesystem::path& project) {
    auto opened = storage::open_project_file(project.string());
    if (!opened.ok()) return "not opened: " + opened.error();
    const Json doc = opened_document(opened);
    const std::string roads = doc["assets"][0]["sourceText"];
    const std::string tag = roads.substr(0, roads.find(' '));
    const bool whole = doc["thumbnailDataUrl"] == storage::make_data_url("image/jpeg", tag + " picture") &&
                       doc["assets"][1]["sourceText"] == tag + " rivers";
    return whole ? tag : "mixed: " + doc.dump().substr(0, 400);
}

// The save records left in the program's state under `home` (every file
// there but the folders' turns).
inline std::vector<std::string> save_records_under(const std::filesystem::path& home) {
    std::vector<std::string> out;
    const std::filesystem::path state = home / ".local/state/vistaroam/saves";
    if (std::filesystem::exists(state))
        for (const auto& entry : std::filesystem::directory_iterator(state))
            if (!entry.path().filename().string().starts_with("turn-")) out.push_back(entry.path().filename().string());
    return out;
}

} // namespace vr::test
