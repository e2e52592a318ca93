// Bodies not built yet: each rejects the call with a text naming its command.
// Replace a function here by moving it to its real module.
#include "services/commands.hpp"

namespace vr::services {
Outcome<OnlineAudioPage> search_online_audio(const OnlineAudioSearchRequest& /*request*/) { return fail("Command search_online_audio is not available yet"); }
Outcome<DownloadedAudio> download_online_audio(const DownloadOnlineAudioRequest& /*request*/) { return fail("Command download_online_audio is not available yet"); }
Outcome<SavedAsset> synthesize_speech(const SynthesizeSpeechRequest& /*request*/) { return fail("Command synthesize_speech is not available yet"); }
Outcome<Json> run_ai_agent_turn(const AiAgentTurnRequest& /*request*/) { return fail("Command run_ai_agent_turn is not available yet"); }
Outcome<std::string> generate_ai_video_plan(const AiVideoPlanRequest& /*request*/) { return fail("Command generate_ai_video_plan is not available yet"); }
Outcome<std::string> append_ai_process_log(const AppendAiProcessLogRequest& /*request*/) { return fail("Command append_ai_process_log is not available yet"); }
Outcome<Json> fetch_osm_overpass(const OverpassRequest& /*request*/) { return fail("Command fetch_osm_overpass is not available yet"); }
Outcome<TextAssetFile> download_label_pack_preset(const std::string& /*presetId*/) { return fail("Command download_label_pack_preset is not available yet"); }

} // namespace vr::services
