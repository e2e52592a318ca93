// Content types of the served files, by extension.
#pragma once

#include <string_view>

namespace vr {

// "text/javascript" for .js and .mjs (module scripts and workers),
// "application/wasm" for .wasm, ...; "application/octet-stream" otherwise.
std::string_view content_type_for(std::string_view path);

} // namespace vr
