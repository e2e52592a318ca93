// synthesize_speech: one text spoken by MiniMax (audio inline as hex) or
// CosyVoice (audio behind an address), stored in the project's assets.
#include "services/speech_synthesis.hpp"

#include <algorithm>
#include <cmath>

#include "services/commands.hpp"
#include "services/http_client.hpp"
#include "services/http_status.hpp"
#include "services/reply_text.hpp"
#include "storage/asset_import.hpp"
#include "storage/asset_store.hpp"
#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

// One limit of 120 s, applied to the reply, the body and the whole transfer, for both the speech
// request and the audio download.
constexpr auto kSpeechTimeout = std::chrono::seconds(120);

// std::round sends halves away from zero, e.g. 16.5 gives 17 and -6.5 gives -7.
std::int64_t round_away(double x) { return static_cast<std::int64_t>(std::round(x)); }

// The value at "/a/b" when every step is an object member; else null.
Json member_path(const Json& doc, std::initializer_list<const char*> names) {
    // Walks by pointer and copies only the value found; a missing step or a non-object on the way
    // gives a null Json, which callers cannot tell apart from a real null.
    const Json* at = &doc;
    for (const char* name : names) {
        if (!at->is_object()) return Json();
        auto it = at->find(name);
        if (it == at->end()) return Json();
        at = &*it;
    }
    return *at;
}

// The audio address a speech service hands back may not lead into local or
// private networks, and is fetched over http or https only.
std::optional<std::string> speech_audio_hop(const WebAddress& address) {
    // Returns the reason a hop is refused, or nothing to allow it; an address without a host is
    // refused first.
    if (address.host.empty()) return "the audio address has no host";
    // The test exemption is consulted before the local-address check, so an origin allowed for
    // tests passes.
    if (local_origin_allowed_for_tests(address)) return std::nullopt;
    if (local_host_refusal(address)) return "the audio address points to a local network address";
    return std::nullopt;
}

// Fetches the audio with its own client, built with no service addresses, so only speech_audio_hop
// decides which hosts may be reached; a non-2xx status fails with its status text.
Outcome<std::string> download_speech_audio(const std::string& address) {
    HttpClientOptions options;
    options.replyTimeout = kSpeechTimeout;
    options.bodyTimeout = kSpeechTimeout;
    options.totalTimeout = kSpeechTimeout;
    options.hopCheck = speech_audio_hop;
    auto client = HttpClient::build(std::move(options));
    if (!client) return fail(client.error());
    HttpRequest get;
    get.url = address;
    HttpReply reply = client.value().send(get);
    // Transport, refused-hop and size failures get the download prefix; any other failure kind is
    // passed on with its text alone.
    switch (reply.failure) {
    case HttpFailure::none: break;
    case HttpFailure::refused_hop:
    case HttpFailure::transport: return fail("Audio download failed: " + reply.error);
    case HttpFailure::declared_too_large:
    case HttpFailure::body_too_large: return fail("Audio download failed: " + reply.error);
    default: return fail(reply.error);
    }
    if (!reply.success()) return fail("Audio download returned " + status_text(reply.status));
    return std::move(reply.body);
}

// Posts to the endpoint's parsed text with the key as a bearer token; the reply is returned
// whatever its status, for the caller to read.
HttpReply post_speech(const HttpClient& client, const WebAddress& endpoint, const std::string& apiKey,
                               std::string body) {
    HttpRequest post;
    post.method = "POST";
    post.url = endpoint.text;
    post.headers = {{"authorization", "Bearer " + apiKey}, {"content-type", "application/json"}};
    post.body = std::move(body);
    return client.send(post);
}

} // namespace

std::string minimax_speech_body(const SynthesizeSpeechRequest& r) {
    Json body = Json::object();
    body["model"] = r.model;
    body["text"] = r.text;
    body["stream"] = false;
    body["output_format"] = "hex";
    body["language_boost"] = "auto";
    const double pitch = std::clamp(r.pitch, 0.5, 2.0);
    body["voice_setting"] = {{"voice_id", r.voice},
                             {"speed", std::clamp(r.speed, 0.5, 2.0)},
                             {"vol", std::clamp(r.volume, 0.1, 2.0)},
                             {"pitch", std::clamp<std::int64_t>(round_away((pitch - 1.0) * 12.0), -12, 12)}};
    // Fixed output: mono mp3 at 32,000 Hz and 128,000 bit/s.
    body["audio_setting"] = {{"sample_rate", 32000}, {"bitrate", 128000}, {"format", "mp3"}, {"channel", 1}};
    return compact_json(body);
}

// Builds the address-returning request: volume 0..2 is scaled to 0..100, e.g. 1.0 gives 50 and
// 0.33 gives 17, while pitch stays a ratio clamped to 0.5..2.
std::string cosyvoice_speech_body(const SynthesizeSpeechRequest& r) {
    Json body = Json::object();
    body["model"] = r.model;
    body["input"] = {{"text", r.text},
                     {"voice", r.voice},
                     {"format", "mp3"},
                     {"sample_rate", 24000},
                     {"rate", std::clamp(r.speed, 0.5, 2.0)},
                     {"volume", round_away(std::clamp(r.volume, 0.0, 2.0) * 50.0)},
                     {"pitch", std::clamp(r.pitch, 0.5, 2.0)}};
    return compact_json(body);
}

// Two digits per byte, either case, high digit first, e.g. "4f" becomes the byte 79. Empty text
// succeeds with no bytes; an odd length or any other character fails.
Outcome<std::string> parse_hex_audio(std::string_view text) {
    if (text.size() % 2 != 0) return fail("Invalid hex audio payload");
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0) return fail("invalid digit found in string");
        bytes.push_back(static_cast<char>(hi * 16 + lo));
    }
    return bytes;
}

// Saves under the project's assets/audio folder. The extension must be one that
// audio_file_extension accepts, and a name with no stem is saved as "narration". The Unix seconds
// stamp is appended to the stem before import_bytes picks the name. Returns the stored path and a
// size label for the bytes.
Outcome<SavedAsset> store_narration_audio(const std::string& projectPath, const std::string& fileName, std::string_view bytes) {
    auto assetsDir = storage::project_assets_dir(projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = storage::open_import_folder(projectPath, assetsDir.value() / "audio");
    if (!folder) return fail(folder.error());
    auto ext = storage::audio_file_extension(fileName);
    if (!ext) return fail(ext.error());
    auto stemText = storage::file_stem_text(fileName);
    std::string stem = stemText ? storage::sanitize_file_stem(*stemText) : "narration";
    auto stamp = storage::unix_time_secs();
    if (!stamp) return fail(stamp.error());
    // Two narrations of one clip in the same second must not replace each
    // other: the stamped name is the stem of a free name.
    auto target = storage::import_bytes(folder.value(), {stem + "-" + std::to_string(stamp.value()), ext.value()}, bytes);
    if (!target) return fail(target.error());
    return SavedAsset{storage::path_text(target.value()), storage::format_size_label(bytes.size())};
}

// Checks the key, the text and the endpoint before any network use, builds one client for the
// endpoint, then branches on the provider text. One provider answers with the audio inline as hex;
// the other answers with an address that is fetched separately. Either way, the bytes go to
// store_narration_audio.
Outcome<SavedAsset> synthesize_speech(const SynthesizeSpeechRequest& request) {
    const std::string apiKey = trimmed(request.apiKey);
    if (apiKey.empty()) return fail("API key is not configured");
    if (is_blank(request.text)) return fail("Subtitle text is empty");
    auto endpoint = parse_web_address(trimmed(request.endpoint));
    if (!endpoint) return fail("Invalid TTS endpoint: " + endpoint.error());
    // Keys travel over HTTPS; a speech server on this machine may use plain HTTP.
    const WebAddress& target = endpoint.value();
    if (target.scheme != "https" && !(target.scheme == "http" && is_loopback_host(target.host)))
        return fail("TTS endpoint must use HTTPS");
    HttpClientOptions options;
    options.replyTimeout = kSpeechTimeout;
    options.bodyTimeout = kSpeechTimeout;
    options.totalTimeout = kSpeechTimeout;
    // The endpoint's own address is listed as a service address for this client.
    options.serviceAddresses = {target.text};
    auto client = HttpClient::build(std::move(options));
    if (!client) return fail(client.error());

    if (request.provider == "minimax-speech") {
        HttpReply reply = post_speech(client.value(), endpoint.value(), apiKey, minimax_speech_body(request));
        // No reply at all, or a refused hop, reads as a request failure; other read failures read
        // as an invalid response.
        if (reply.failure == HttpFailure::transport || reply.failure == HttpFailure::refused_hop)
            return fail("MiniMax request failed: " + reply.error);
        if (!reply.ok()) return fail("Invalid MiniMax response: " + reply.error);
        // The body is parsed even for a non-2xx status, so that the service's own message can be
        // quoted.
        auto doc = parse_reply_json(reply.body);
        if (!doc) return fail("Invalid MiniMax response: " + doc.error());
        Json code = member_path(doc.value(), {"base_resp", "status_code"});
        bool zero = code.is_number_integer() && code.get<std::int64_t>() == 0;
        // Success needs both a 2xx status and an integer base_resp.status_code of 0. On failure,
        // status_msg is quoted up to kQuotedReplyCharacters characters, or "request failed" is
        // used instead.
        if (!reply.success() || !zero) {
            Json message = member_path(doc.value(), {"base_resp", "status_msg"});
            return fail("MiniMax returned " + status_text(reply.status) + ": " +
                        (message.is_string() ? reply_excerpt(message.get_ref<const std::string&>()) : std::string("request failed")));
        }
        Json audio = member_path(doc.value(), {"data", "audio"});
        if (!audio.is_string()) return fail("MiniMax did not return audio");
        auto bytes = parse_hex_audio(audio.get_ref<const std::string&>());
        if (!bytes) return fail(bytes.error());
        return store_narration_audio(request.projectPath, request.fileName, bytes.value());
    }
    if (request.provider == "aliyun-cosyvoice") {
        HttpReply reply = post_speech(client.value(), endpoint.value(), apiKey, cosyvoice_speech_body(request));
        if (reply.failure == HttpFailure::transport || reply.failure == HttpFailure::refused_hop)
            return fail("CosyVoice request failed: " + reply.error);
        if (!reply.ok()) return fail("Invalid CosyVoice response: " + reply.error);
        auto doc = parse_reply_json(reply.body);
        if (!doc) return fail("Invalid CosyVoice response: " + doc.error());
        if (!reply.success()) {
            const Json& d = doc.value();
            bool text = d.is_object() && d.contains("message") && d["message"].is_string();
            return fail("CosyVoice returned " + status_text(reply.status) + ": " +
                        (text ? reply_excerpt(d["message"].get_ref<const std::string&>()) : std::string("request failed")));
        }
        // Without output.audio.url, the failure quotes the start of the whole reply as compact
        // JSON.
        Json url = member_path(doc.value(), {"output", "audio", "url"});
        if (!url.is_string()) return fail("CosyVoice did not return audio: " + json_excerpt(doc.value()));
        // The address comes from the service, so it is fetched under speech_audio_hop's rules
        // rather than through this client.
        auto bytes = download_speech_audio(url.get<std::string>());
        if (!bytes) return fail(bytes.error());
        return store_narration_audio(request.projectPath, request.fileName, bytes.value());
    }
    // Any other provider text fails after the client was built but before any request is sent.
    return fail("Unsupported TTS provider");
}

} // namespace vr::services
