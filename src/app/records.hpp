// Argument records of the commands and the records their bodies return.
// Plain data only: reading them from JSON lives in decode_argument, writing
// results in result_json.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/json.hpp"

namespace vr {

// Free-form JSON values keep each key once, in ascending byte order.
using Json = nlohmann::json;

// A value already written as compact JSON, as an answer carries it: a large
// document is written once, within its answer's budget, and its tree freed.
struct WrittenJson {
    WrittenJson() = default;
    explicit WrittenJson(std::string written) : text(std::move(written)) {}
    std::string text;
};

// ---- export ---------------------------------------------------------------

struct ExportSettings {
    std::string resolution;                 // "WIDTHxHEIGHT"
    std::uint32_t fps = 0;
    std::string format;                     // "prores-422" | "webm-vp9" | "png-sequence" | other = mp4
    std::optional<std::string> frameFormat; // "png" or anything else (jpeg)
    std::optional<std::string> outputPath;
};

struct CameraKeyframe {
    std::string id;
    double time = 0;
    std::string name;
    double lon = 0;
    double lat = 0;
    double height = 0;
    double heading = 0;
    double pitch = 0;
    double roll = 0;
    std::string easing;
};

struct ExportAudioClip {
    std::string sourcePath;
    double start = 0;
    double duration = 0;
    double offset = 0;
    double volume = 1;
    double fadeIn = 0;
    double fadeOut = 0;
};

struct ExportJob {
    ExportSettings settings;
    std::vector<CameraKeyframe> keyframes;
    std::vector<ExportAudioClip> audioClips; // defaulted: absent = empty
    double duration = 0;
    std::string capturedAt;
};

struct BeginFrameExportRequest {
    ExportJob job;
};

struct WriteFrameRequest {
    std::string framesDir;
    std::uint32_t frameIndex = 0;
    std::string frameExtension;
    std::string dataUrl;
};

struct FinishFrameExportRequest {
    ExportJob job;
    std::string framesDir;
    std::string outputPath;
    std::string frameExtension;
};

struct DiscardFrameExportRequest {
    std::string framesDir;
    std::string outputPath;
};

struct FitNarrationDurationRequest {
    std::string projectPath;
    std::string sourcePath;
    double actualDuration = 0;
    double targetDuration = 0;
};

// ---- project and assets ---------------------------------------------------

struct SaveProjectRequest {
    std::optional<std::string> path;
    std::string name;
    Json document; // any JSON value, null accepted
};

struct StoreAudioAssetRequest {
    std::string projectPath;
    std::string fileName;
    std::string dataUrl;
};

struct StoreProjectBinaryAssetRequest {
    std::string projectPath;
    std::string fileName;
    std::string kind;
    std::string dataUrl;
};

struct StoreCloudGeoJsonAssetRequest {
    std::string projectPath;
    std::string provider;
    std::string fileName;
    std::string sourceText;
};

struct ReadAudioAssetRequest {
    std::string path;
};

// ---- web services ---------------------------------------------------------

struct OnlineAudioSearchRequest {
    std::string query;
    std::string category;
    std::uint32_t page = 0;
    std::uint32_t pageSize = 0;
    std::string clientId;     // defaulted: ""
    std::string clientSecret; // defaulted: ""
};

struct DownloadOnlineAudioRequest {
    std::string projectPath;
    std::string provider;
    std::string providerId;
    std::string category;
    std::string fileName;
    std::string clientId;     // defaulted: ""
    std::string clientSecret; // defaulted: ""
};

struct SynthesizeSpeechRequest {
    std::string projectPath;
    std::string provider;
    std::string apiKey;
    std::string endpoint;
    std::string model;
    std::string voice;
    std::string text;
    double speed = 1;
    double volume = 1;
    double pitch = 1;
    std::string fileName;
};

struct AiAgentTurnRequest {
    std::string providerUrl;
    std::string apiKey;
    std::string model;
    std::vector<Json> messages;
    std::vector<Json> tools;
};

struct AiVideoPlanRequest {
    std::string providerUrl;
    std::string apiKey;
    std::string model;
    std::string prompt;
    Json projectContext; // null accepted
};

struct AppendAiProcessLogRequest {
    std::string projectPath;
    std::string sessionId;
    Json event; // null accepted
};

struct OverpassRequest {
    std::string query;
};

// ---- results (keys are written in field order) ------------------------------

struct SavedAsset {
    std::string path;
    std::string sizeLabel;
};

struct ExportResult {
    std::string path;
    std::string message; // "Exported " + path
};

struct DownloadedAudio {
    std::string path;
    std::string sizeLabel;
    std::string fileName;
};

struct FrameExportSession {
    std::string framesDir;
    std::string outputPath;
    std::uint32_t totalFrames = 0;
    std::string frameExtension;
    bool streaming = false;
    std::string sessionId;
};

struct OnlineAudioItem {
    std::string id;
    std::string title;
    std::optional<std::string> creator;
    std::optional<double> duration;
    std::string audioUrl;
    std::optional<std::string> landingUrl;
    std::string license;
    std::optional<std::string> licenseUrl;
    std::optional<std::string> attribution;
    std::string category;
};

struct OnlineAudioPage {
    std::uint64_t resultCount = 0;
    std::uint64_t pageCount = 0;
    std::uint64_t page = 0;
    std::vector<OnlineAudioItem> items;
};

struct PickedAsset {
    std::string fileName;
    std::string path;
    std::string kind;
    std::string sizeLabel;
    std::optional<std::string> sourceText;
    std::optional<std::string> sourceDataUrl;
};

struct TextAssetFile {
    std::string fileName;
    std::string path;
    std::string sizeLabel;
    std::string sourceText;
};

struct ProjectListEntry {
    std::string path;
    std::string fileName;
    std::uint64_t modified = 0;
    std::optional<std::string> thumbnailDataUrl;
};

struct ProjectFile {
    std::string path;
    std::string fileName;
    std::string name;
    WrittenJson document;
    // What the user is told of an opened project before working on it.
    std::optional<std::string> notice;
};

} // namespace vr
