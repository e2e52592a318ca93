// The five label-pack presets the interface offers, and where each keeps its
// files under the application root: "label-packs/{source}/{preset id}/".
#pragma once

#include <optional>
#include <string>

namespace vr::services {

struct LabelPackPreset {
    const char* id;
    const char* source;        // "GeoNames" | "Wikidata"
    const char* addressPath;   // after the dump server's base; none for Wikidata
    const char* archiveFile;   // none for Wikidata (its builder removes a legacy answer file)
    const char* extractedFile; // none for Wikidata
    const char* outputFile;
    bool landmarks;            // GeoNames: landmark rows only
};

// The row of the exact (case-sensitive) id.
const LabelPackPreset* find_label_pack_preset(const std::string& id);

} // namespace vr::services
