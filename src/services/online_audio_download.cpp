// download_online_audio: one Openverse record's audio file, streamed into the
// project's assets folder (audio/online/{category folder}), written as an
// import is: through real folders of the project only, placed under a free
// name in the folder's turn.
#include <filesystem>

#include "services/commands.hpp"
#include "services/download_file.hpp"
#include "services/http_status.hpp"
#include "services/online_audio.hpp"
#include "services/openverse.hpp"
#include "services/reply_text.hpp"
#include "services/service_endpoints.hpp"
#include "storage/asset_import.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

constexpr const char* kLocalAudioAddress = "Online audio URL points to a local network address";
constexpr const char* kAudioExtensions[] = {"mp3", "wav", "ogg", "m4a", "aac", "flac", "webm"};

// Looks at the last path segment, takes the text after its last dot, lowercases ASCII letters, and
// keeps it only if it is a known audio extension. "/x/Song.MP3" gives "mp3"; "/a.b/c" gives
// nothing.
std::optional<std::string> path_extension(const std::string& path) {
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    std::string ext = last.substr(dot + 1);
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    for (const char* known : kAudioExtensions)
        if (ext == known) return ext;
    return std::nullopt;
}

} // namespace

// The test exemption is checked before the localhost-name and IP-literal checks, so an exempted
// origin passes even when local. A localhost name is reported as an invalid host, while a local IP
// literal gets the local-address text.
std::optional<std::string> validate_online_audio_url(const WebAddress& address) {
    if (address.scheme != "http" && address.scheme != "https") return "Online audio URL must use HTTP or HTTPS";
    if (address.host.empty()) return "Online audio URL has an invalid host";
    if (local_origin_allowed_for_tests(address)) return std::nullopt;
    if (is_localhost_name(address.host)) return "Online audio URL has an invalid host";
    if (is_local_ip_literal(address.host)) return kLocalAudioAddress;
    return std::nullopt;
}

// Case-sensitive substring matching in table order, first match wins. "audio/mpeg" gives mp3,
// "audio/x-wav" gives wav, and "audio/mp4" gives m4a. Paths are only tried when no type matches,
// in the order given.
Outcome<std::string> online_audio_extension(const std::string& contentType, const std::vector<std::string>& paths) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"mpeg", "mp3"}, {"wav", "wav"}, {"ogg", "ogg"}, {"flac", "flac"}, {"mp4", "m4a"}, {"m4a", "m4a"}, {"webm", "webm"},
    };
    for (const auto& [needle, ext] : kTypes)
        if (contentType.find(needle) != std::string::npos) return std::string(ext);
    for (const auto& path : paths)
        if (auto ext = path_extension(path)) return *ext;
    return fail("Unsupported online audio format: " + contentType);
}

std::string audio_download_error(const std::string& reason) { return "Audio download failed: " + reason; }

Outcome<DownloadedAudio> download_online_audio(const DownloadOnlineAudioRequest& request) {
    if (request.provider != "openverse") return fail("Unsupported online audio provider");
    auto category = openverse_category(request.category);
    if (!category) return fail(category.error());
    const std::string id = trimmed(request.providerId);
    // Emptiness is checked after trimming, but the 128-character limit applies to the untrimmed
    // id.
    if (id.empty() || request.providerId.size() > 128) return fail("Invalid online audio id");

    const std::string detailUrl = service_endpoints().openverseApi + "/v1/audio/" + path_segment(id) + "/";
    auto client = build_http_client();
    if (!client) return fail(client.error());
    // The access token is fetched before the detail request, which sends it.
    auto token = openverse_access_token(client.value(), request.clientId, request.clientSecret);
    if (!token) return fail(token.error());
    auto parsedDetail = parse_web_address(detailUrl);
    if (!parsedDetail) return fail(parsedDetail.error());
    auto detail = openverse_get(client.value(), parsedDetail.value().text, "Openverse detail request", token.value());
    if (!detail) return fail(detail.error());

    auto fileUrl = openverse_audio_file_url(detail.value());
    if (!fileUrl) return fail("Openverse did not return a downloadable audio file");
    auto fileAddress = parse_web_address(*fileUrl);
    if (!fileAddress) return fail("Invalid audio URL: " + fileAddress.error());
    // The first address is checked here, before any request for the file. The client built below
    // checks every later hop.
    if (auto refused = validate_online_audio_url(fileAddress.value())) return fail(*refused);

    // The file comes through a client of its own that checks every hop.
    auto fileClient = build_http_client(validate_online_audio_url);
    if (!fileClient) return fail(fileClient.error());
    auto assetsDir = storage::project_assets_dir(request.projectPath);
    if (!assetsDir) return fail(assetsDir.error());
    auto folder = storage::open_import_folder(request.projectPath,
                                              assetsDir.value() / "audio" / "online" / category.value().folder);
    if (!folder) return fail(folder.error());
    remove_stale_downloads(folder.value().folder.fd.get());

    HttpRequest fileRequest;
    fileRequest.url = fileAddress.value().text;
    fileRequest.headers = {{"Accept", "audio/*,application/octet-stream;q=0.8"}};
    // Set only inside the callback, and only once the reply has passed every check.
    std::uint64_t bodyBytes = 0;
    // The body goes into a hidden file of the folder, which takes its name
    // only once the whole reply has passed every check.
    auto target = storage::import_written(folder.value(), [&](int fd) -> Outcome<storage::ImportName> {
        HttpReply reply = fetch_into_file(fileClient.value(), fileRequest, fd);
        // Transport failures are mapped first. The status and the final address are only examined
        // for a reply that completed.
        switch (reply.failure) {
        case HttpFailure::none: break;
        case HttpFailure::refused_hop:
            // The guard's own texts stand as they are; a local address found by
            // the client (the one actually connected to) is the guard's refusal.
            if (reply.refusal == HopRefusal::caller) return fail(reply.error);
            // A local address found at connect time gets the same text the validator gives for a
            // local IP literal.
            if (reply.refusal == HopRefusal::local_address) return fail(kLocalAudioAddress);
            return fail(audio_download_error(reply.error));
        case HttpFailure::declared_too_large: return fail("Online audio exceeds the 100 MB download limit");
        case HttpFailure::body_too_large: return fail("Downloaded audio is empty or exceeds 100 MB");
        case HttpFailure::sink: return fail(reply.error);
        default: return fail(audio_download_error(reply.error));
        }
        // For example, a 404 gives "Audio download failed: HTTP status client error (404 Not
        // Found) for url (...)".
        if (!reply.success())
            return fail(audio_download_error(status_failure_text(reply.status) + " for url (" + address_for_text(reply.url) + ")"));
        // The address reached after redirects is validated again. If it cannot be parsed, this
        // check is skipped.
        if (auto finalAddress = parse_web_address(reply.url); finalAddress) {
            if (auto refused = validate_online_audio_url(finalAddress.value())) return fail(*refused);
        }
        // An empty body gets the same text as an oversized one.
        if (reply.bodyBytes == 0) return fail("Downloaded audio is empty or exceeds 100 MB");

        std::string contentType;
        if (auto type = reply.header("content-type")) {
            // The header is kept only if every byte is a tab or printable ASCII. Otherwise the
            // type stays empty, the extension comes from the paths, and the header never reaches
            // the error text.
            bool clean = true;
            for (unsigned char c : *type)
                if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) clean = false;
            if (clean) contentType = *type;
        }
        std::vector<std::string> paths;
        // The final address's path is tried before the path that was requested.
        if (auto finalAddress = parse_web_address(reply.url)) paths.push_back(finalAddress.value().path);
        paths.push_back(fileAddress.value().path);
        auto ext = online_audio_extension(contentType, paths);
        if (!ext) return fail(ext.error());
        bodyBytes = reply.bodyBytes;
        // The stem comes from the caller's fileName. import_written picks the free name in the
        // folder.
        return storage::ImportName{storage::sanitize_file_stem(request.fileName), ext.value()};
    });
    if (!target) return fail(target.error());
    // "online-audio.mp3" is used only when file_name_text yields nothing for the placed path.
    return DownloadedAudio{storage::path_text(target.value()), storage::format_size_label(bodyBytes),
                           storage::file_name_text(target.value()).value_or("online-audio.mp3")};
}

} // namespace vr::services
