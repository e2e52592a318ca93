// Pieces of speech synthesis that tests reach directly.
#pragma once

#include <string>
#include <string_view>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::services {

// The request bodies of the two providers (compact JSON, keys sorted).
std::string minimax_speech_body(const SynthesizeSpeechRequest& request);
std::string cosyvoice_speech_body(const SynthesizeSpeechRequest& request);

// Hexadecimal text to bytes: "Invalid hex audio payload" for an odd length,
// "invalid digit found in string" for a pair that is not two hex digits.
Outcome<std::string> parse_hex_audio(std::string_view text);

// Writes narration audio to "{stem}-{seconds}.{ext}" (or a free variant) in
// the assets folder's "audio" folder.
Outcome<SavedAsset> store_narration_audio(const std::string& projectPath, const std::string& fileName, std::string_view bytes);

} // namespace vr::services
