/*
 * Maps a served path to a content type by its last extension, compared without regard to case. Any
 * path that has no extension, or whose extension is not listed, falls back to
 * application/octet-stream.
 */
#include "carrier/content_type.hpp"

#include <array>
#include <utility>

#include "storage/ascii_case.hpp"

namespace vr {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".jpeg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".xml", "application/xml"},
        {".glb", "model/gltf-binary"},
        {".gltf", "model/gltf+json"},
        {".ktx2", "image/ktx2"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain; charset=utf-8"},
        {".mp3", "audio/mpeg"},
        {".wav", "audio/wav"},
        {".webm", "video/webm"},
    }};
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    // A dot that occurs only in a directory name is not an extension. In "/a.b/file" the dot sits
    // at 2 and the slash at 4, so the fallback is returned.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    // The extension keeps its dot and is lowercased, so "/x/Scene.GLB" becomes ".glb" and maps to
    // model/gltf-binary. A trailing dot gives ".", which matches nothing.
    const std::string ext = storage::ascii_lower(path.substr(dot));
    for (const auto& [suffix, type] : types)
        if (ext == suffix) return type;
    return "application/octet-stream";
}

} // namespace vr
