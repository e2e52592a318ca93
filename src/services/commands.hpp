// Command bodies of the web-service clients, label packs and the AI process log.
#pragma once

#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::services {

Outcome<OnlineAudioPage> search_online_audio(const OnlineAudioSearchRequest& request);
Outcome<DownloadedAudio> download_online_audio(const DownloadOnlineAudioRequest& request);
Outcome<SavedAsset> synthesize_speech(const SynthesizeSpeechRequest& request);
Outcome<Json> run_ai_agent_turn(const AiAgentTurnRequest& request);
Outcome<std::string> generate_ai_video_plan(const AiVideoPlanRequest& request);
Outcome<std::string> append_ai_process_log(const AppendAiProcessLogRequest& request);
Outcome<Json> fetch_osm_overpass(const OverpassRequest& request);
Outcome<TextAssetFile> download_label_pack_preset(const std::string& presetId);
// Reads a chosen label-pack file as text (name, path, size label, whole text).
Outcome<TextAssetFile> read_label_pack_file(const std::string& path);

} // namespace vr::services
