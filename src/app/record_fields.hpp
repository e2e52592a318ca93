// Each command record and result record described once, as its name and its
// fields in declaration order. Argument reading (object and array shape) and
// result writing are both driven by these tables.
#pragma once

#include <cstddef>
#include <tuple>
#include <utility>

#include "app/records.hpp"

namespace vr {

// The record writer uses only a field's key and member. Presence and names_path are consulted by
// argument reading.
enum class Presence {
    Required,  // must be present; null refused unless the type is a JSON value
    Optional,  // absent or null = none (optional strings)
    Defaulted, // absent = the type's empty value; present must be of the type
};

// Pairs a JSON key with a pointer to the member it fills. Owner and Type let generic code name the
// record and value types without unpicking the member pointer.
template <class R, class T>
struct Field {
    using Owner = R;
    using Type = T;
    const char* key;
    // Applied as record.*field.member to reach the field's value in a given record.
    T R::*member;
    Presence presence;
    bool names_path = false; // the text becomes a path, a file name or an extension
};

// R and T are deduced from the member pointer, e.g. required("fps", &R::fps) in ExportSettings
// gives Field<ExportSettings, std::uint32_t>.
template <class R, class T>
constexpr Field<R, T> required(const char* key, T R::*member) { return {key, member, Presence::Required}; }
template <class R, class T>
constexpr Field<R, T> optional(const char* key, T R::*member) { return {key, member, Presence::Optional}; }
template <class R, class T>
constexpr Field<R, T> defaulted(const char* key, T R::*member) { return {key, member, Presence::Defaulted}; }
// A text field that becomes a path or part of one: reading refuses a NUL in it.
template <class R, class T>
constexpr Field<R, T> as_path(Field<R, T> field) {
    // Works on a copy and returns it, so it stays usable in constexpr field tuples and can wrap
    // any of the three helpers.
    field.names_path = true;
    return field;
}

// Specialised below for every record: `name` and `fields`.
template <class R>
struct RecordLayout;

// A type counts as a Record exactly when a RecordLayout specialisation exists. Other types, such
// as std::string or std::optional, fall to the non-record write_json overloads.
template <class R>
concept Record = requires {
    RecordLayout<R>::name;
    RecordLayout<R>::fields;
};

// Calls f(field, index) for each field in declaration order until f returns
// false; answers whether all calls returned true.
template <class R, class F>
constexpr bool each_field(F&& f) {
    // fields is a tuple of differently typed Field values, so it cannot be looped over at run
    // time; the index pack below unrolls it instead.
    constexpr auto& fields = RecordLayout<R>::fields;
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
        // The && fold stops at the first false, so later fields are not visited. For a record with
        // no fields the empty fold yields true.
        return (... && f(std::get<I>(fields), I));
    }(std::make_index_sequence<std::tuple_size_v<std::decay_t<decltype(fields)>>>{});
}

// The number of entries in the record's field tuple, e.g. 5 for ExportSettings.
template <class R>
constexpr std::size_t field_count = std::tuple_size_v<std::decay_t<decltype(RecordLayout<R>::fields)>>;

// name is the type's spelling as written, e.g. "ExportSettings". The alias R lets each &R::member
// argument name the record's members. The order of the arguments is the tuple order each_field
// visits and the result writer follows.
#define VR_RECORD(Type, ...)                                              \
    template <>                                                           \
    struct RecordLayout<Type> {                                             \
        using R = Type;                                                   \
        static constexpr const char* name = #Type;                        \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);      \
    }

// ---- export arguments -------------------------------------------------------

VR_RECORD(ExportSettings,
          required("resolution", &R::resolution),
          required("fps", &R::fps),
          required("format", &R::format),
          optional("frameFormat", &R::frameFormat),
          as_path(optional("outputPath", &R::outputPath)));

// All ten fields are required, so each must be present in a keyframe; each_field hands them
// indices 0 to 9 in this order.
VR_RECORD(CameraKeyframe,
          required("id", &R::id),
          required("time", &R::time),
          required("name", &R::name),
          required("lon", &R::lon),
          required("lat", &R::lat),
          required("height", &R::height),
          required("heading", &R::heading),
          required("pitch", &R::pitch),
          required("roll", &R::roll),
          required("easing", &R::easing));

// Only sourcePath is marked as a path. volume is required here, so the struct's initial value of 1
// is not a reading default.
VR_RECORD(ExportAudioClip,
          as_path(required("sourcePath", &R::sourcePath)),
          required("start", &R::start),
          required("duration", &R::duration),
          required("offset", &R::offset),
          required("volume", &R::volume),
          required("fadeIn", &R::fadeIn),
          required("fadeOut", &R::fadeOut));

// settings and keyframes are read through their own layouts. A missing audioClips becomes an empty
// vector, but a present one must be a sequence of clips.
VR_RECORD(ExportJob,
          required("settings", &R::settings),
          required("keyframes", &R::keyframes),
          defaulted("audioClips", &R::audioClips),
          required("duration", &R::duration),
          required("capturedAt", &R::capturedAt));

// The whole export job travels as the single field job.
VR_RECORD(BeginFrameExportRequest, required("job", &R::job));

// Both text fields become path parts, while dataUrl carries the frame's content and is not treated
// as a path.
VR_RECORD(WriteFrameRequest,
          as_path(required("framesDir", &R::framesDir)),
          required("frameIndex", &R::frameIndex),
          as_path(required("frameExtension", &R::frameExtension)),
          required("dataUrl", &R::dataUrl));

// Three of the four fields are path texts; job is read through the ExportJob layout.
VR_RECORD(FinishFrameExportRequest,
          required("job", &R::job),
          as_path(required("framesDir", &R::framesDir)),
          as_path(required("outputPath", &R::outputPath)),
          as_path(required("frameExtension", &R::frameExtension)));

// Both fields are refused if they hold a NUL.
VR_RECORD(DiscardFrameExportRequest,
          as_path(required("framesDir", &R::framesDir)),
          as_path(required("outputPath", &R::outputPath)));

// Both durations are required doubles; only the two texts are path checked.
VR_RECORD(FitNarrationDurationRequest,
          as_path(required("projectPath", &R::projectPath)),
          as_path(required("sourcePath", &R::sourcePath)),
          required("actualDuration", &R::actualDuration),
          required("targetDuration", &R::targetDuration));

// ---- project and asset arguments -------------------------------------------

VR_RECORD(SaveProjectRequest,
          as_path(optional("path", &R::path)),
          required("name", &R::name),
          required("document", &R::document));

// fileName is path checked as well as projectPath, since it names a file inside the project.
VR_RECORD(StoreAudioAssetRequest,
          as_path(required("projectPath", &R::projectPath)),
          as_path(required("fileName", &R::fileName)),
          required("dataUrl", &R::dataUrl));

// kind and dataUrl are plain text, not paths.
VR_RECORD(StoreProjectBinaryAssetRequest,
          as_path(required("projectPath", &R::projectPath)),
          as_path(required("fileName", &R::fileName)),
          required("kind", &R::kind),
          required("dataUrl", &R::dataUrl));

// provider is plain text; only projectPath and fileName are path checked.
VR_RECORD(StoreCloudGeoJsonAssetRequest,
          as_path(required("projectPath", &R::projectPath)),
          required("provider", &R::provider),
          as_path(required("fileName", &R::fileName)),
          required("sourceText", &R::sourceText));

// The single path field is refused if it holds a NUL.
VR_RECORD(ReadAudioAssetRequest, as_path(required("path", &R::path)));

// ---- web-service arguments ---------------------------------------------------

VR_RECORD(OnlineAudioSearchRequest,
          required("query", &R::query),
          required("category", &R::category),
          required("page", &R::page),
          required("pageSize", &R::pageSize),
          defaulted("clientId", &R::clientId),
          defaulted("clientSecret", &R::clientSecret));

// clientId and clientSecret are defaulted, so their absence gives empty strings rather than an
// error.
VR_RECORD(DownloadOnlineAudioRequest,
          as_path(required("projectPath", &R::projectPath)),
          required("provider", &R::provider),
          required("providerId", &R::providerId),
          required("category", &R::category),
          as_path(required("fileName", &R::fileName)),
          defaulted("clientId", &R::clientId),
          defaulted("clientSecret", &R::clientSecret));

// Eleven fields, all required. speed, volume and pitch must be sent even though the struct starts
// them at 1, and only projectPath and fileName are path checked.
VR_RECORD(SynthesizeSpeechRequest,
          as_path(required("projectPath", &R::projectPath)),
          required("provider", &R::provider),
          required("apiKey", &R::apiKey),
          required("endpoint", &R::endpoint),
          required("model", &R::model),
          required("voice", &R::voice),
          required("text", &R::text),
          required("speed", &R::speed),
          required("volume", &R::volume),
          required("pitch", &R::pitch),
          as_path(required("fileName", &R::fileName)));

// messages and tools are sequences whose elements may each be any JSON value.
VR_RECORD(AiAgentTurnRequest,
          required("providerUrl", &R::providerUrl),
          required("apiKey", &R::apiKey),
          required("model", &R::model),
          required("messages", &R::messages),
          required("tools", &R::tools));

// projectContext is a JSON value, so as a Required field it accepts null.
VR_RECORD(AiVideoPlanRequest,
          required("providerUrl", &R::providerUrl),
          required("apiKey", &R::apiKey),
          required("model", &R::model),
          required("prompt", &R::prompt),
          required("projectContext", &R::projectContext));

// event is a JSON value and so accepts null; sessionId is plain text.
VR_RECORD(AppendAiProcessLogRequest,
          as_path(required("projectPath", &R::projectPath)),
          required("sessionId", &R::sessionId),
          required("event", &R::event));

// The only field, query, is required and not path checked.
VR_RECORD(OverpassRequest, required("query", &R::query));

// ---- results (keys written in this order) -----------------------------------

VR_RECORD(SavedAsset, required("path", &R::path), required("sizeLabel", &R::sizeLabel));

// Written as {"path":...,"message":...} in this order.
VR_RECORD(ExportResult, required("path", &R::path), required("message", &R::message));

// Keys are written in the order path, sizeLabel, fileName.
VR_RECORD(DownloadedAudio,
          required("path", &R::path),
          required("sizeLabel", &R::sizeLabel),
          required("fileName", &R::fileName));

// totalFrames is written as an unsigned integer and streaming as true or false.
VR_RECORD(FrameExportSession,
          required("framesDir", &R::framesDir),
          required("outputPath", &R::outputPath),
          required("totalFrames", &R::totalFrames),
          required("frameExtension", &R::frameExtension),
          required("streaming", &R::streaming),
          required("sessionId", &R::sessionId));

// The std::optional members are written as null when empty, e.g. an item with no creator gives
// "creator":null, whatever its Presence says.
VR_RECORD(OnlineAudioItem,
          required("id", &R::id),
          required("title", &R::title),
          optional("creator", &R::creator),
          optional("duration", &R::duration),
          required("audioUrl", &R::audioUrl),
          optional("landingUrl", &R::landingUrl),
          required("license", &R::license),
          optional("licenseUrl", &R::licenseUrl),
          optional("attribution", &R::attribution),
          required("category", &R::category));

// The three counts are written as unsigned 64-bit integers, before the items array.
VR_RECORD(OnlineAudioPage,
          required("resultCount", &R::resultCount),
          required("pageCount", &R::pageCount),
          required("page", &R::page),
          required("items", &R::items));

// sourceText and sourceDataUrl are written as null when empty.
VR_RECORD(PickedAsset,
          required("fileName", &R::fileName),
          required("path", &R::path),
          required("kind", &R::kind),
          required("sizeLabel", &R::sizeLabel),
          optional("sourceText", &R::sourceText),
          optional("sourceDataUrl", &R::sourceDataUrl));

// All four fields are plain strings written as JSON strings.
VR_RECORD(TextAssetFile,
          required("fileName", &R::fileName),
          required("path", &R::path),
          required("sizeLabel", &R::sizeLabel),
          required("sourceText", &R::sourceText));

// modified is written as an unsigned integer and thumbnailDataUrl as null when absent.
VR_RECORD(ProjectListEntry,
          required("path", &R::path),
          required("fileName", &R::fileName),
          required("modified", &R::modified),
          optional("thumbnailDataUrl", &R::thumbnailDataUrl));

// document must stay the last field. project_reply writes the record with an empty document,
// strips the closing brace and appends the already-written document after it.
VR_RECORD(ProjectFile,
          required("path", &R::path),
          required("fileName", &R::fileName),
          required("name", &R::name),
          optional("notice", &R::notice),
          required("document", &R::document));

#undef VR_RECORD

} // namespace vr
