// Audio file extensions shared by the asset store and the narration writers.
#pragma once

#include <string>

#include "app/outcome.hpp"

namespace vr::storage {

// The lower-cased extension of `name` when it is one of mp3, wav, aac, m4a,
// flac, ogg, webm; else "Unsupported audio file: {name}".
Outcome<std::string> audio_file_extension(const std::string& name);

// The media type of an accepted audio extension ("audio/mpeg", ...).
std::string audio_mime_type(const std::string& lowerExtension);

} // namespace vr::storage
