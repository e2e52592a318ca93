// Bodies not built yet: each rejects the call with a text naming its command.
// Replace a function here by moving it to its real module.
#include "services/commands.hpp"

namespace vr::services {
Outcome<TextAssetFile> download_label_pack_preset(const std::string& /*presetId*/) { return fail("Command download_label_pack_preset is not available yet"); }

} // namespace vr::services
