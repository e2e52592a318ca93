/*
 * Downloads a label-pack archive into a file on disk, or posts a SPARQL query and keeps the answer
 * in memory. Both build their HTTP client through label_pack_client and turn a bad reply into
 * error text through reply_fault. The archive path writes the reply body straight into the open
 * file, then flushes, syncs and closes it before judging the reply.
 */
#include "services/label_pack_download.hpp"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

#include "services/http_client.hpp"
#include "services/http_status.hpp"
#include "services/service_endpoints.hpp"
#include "storage/error_text.hpp"

namespace vr::services {

namespace {

// Both callers share these settings and differ only in the last two: the archive passes a body
// timeout of 0 and the lowest rate, while the SPARQL query passes 90 s and a rate of 0.
Outcome<HttpClient> label_pack_client(const std::string& serviceBase, std::uint64_t maxBytes,
                                      std::chrono::seconds bodyTimeout, std::uint64_t minimumBytesPerSecond) {
    HttpClientOptions options;
    options.replyTimeout = std::chrono::seconds(90);
    options.bodyTimeout = bodyTimeout;
    options.stallTimeout = std::chrono::seconds(60);
    options.minimumBytesPerSecond = minimumBytesPerSecond;
    options.rateWindow = std::chrono::seconds(60);
    options.userAgent = kLabelPackUserAgent;
    options.maxBodyBytes = maxBytes;
    // serviceBase is passed as the one user-configured address this client is built for.
    options.serviceAddresses = user_configured_addresses({serviceBase});
    return HttpClient::build(std::move(options));
}

// The reason a reply is no usable answer, or nothing.
std::optional<std::string> reply_fault(const HttpReply& reply) {
    // A reply that never completed (ok() is false) keeps the client's own error text unchanged.
    if (!reply.ok()) return reply.error;
    // A reply that arrived with a status success() rejects, such as 404, becomes "HTTP status
    // client error (404 Not Found) for url (...)".
    if (!reply.success()) return status_failure_text(reply.status) + " for url (" + address_for_text(reply.url) + ")";
    return std::nullopt;
}

} // namespace

Outcome<Unit> download_label_pack_file(const std::string& url, const std::string& serviceBase,
                                       const std::filesystem::path& target, std::uint64_t maxBytes) {
    const std::string prefix = "Download failed: ";
    // An archive download may take long on a slow line; a stall or a body
    // slower than the lowest rate over a minute ends it.
    auto client = label_pack_client(serviceBase, maxBytes, std::chrono::seconds(0), kLabelPackMinimumRate);
    if (!client) return fail(prefix + client.error());
    // "w" creates the file or empties an existing one; "e" is the glibc mode letter for
    // close-on-exec.
    std::FILE* file = std::fopen(target.c_str(), "wbe");
    if (!file) return fail(storage::errno_to_string(errno));
    HttpRequest request;
    request.url = url;
    HttpReply reply = client.value().send(request, file);
    int err = 0;
    // errno is saved here because the fclose below can overwrite it.
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) err = errno;
    // The file is closed even when the flush or sync failed, and the first error is kept.
    if (std::fclose(file) != 0 && err == 0) err = errno;
    // A failed reply is reported before a write error, so a transfer fault hides a later disk
    // fault.
    if (auto fault = reply_fault(reply)) return fail(prefix + *fault);
    if (err != 0) return fail(storage::errno_to_string(err));
    return Unit{};
}

Outcome<std::string> post_sparql_query(const std::string& endpoint, const std::string& query) {
    const std::string prefix = "Wikidata download failed: ";
    auto client = label_pack_client(endpoint, kDefaultBodyLimit, std::chrono::seconds(90), 0);
    if (!client) return fail(prefix + client.error());
    HttpRequest request;
    request.method = "POST";
    request.url = endpoint;
    request.headers = {{"Accept", "application/sparql-results+json, application/json;q=0.9"},
                       {"Content-Type", "application/x-www-form-urlencoded"}};
    // The query goes as form fields, matching the form Content-Type header set above.
    request.body = form_body({{"query", query}, {"format", "json"}});
    HttpReply reply = client.value().send(request);
    if (auto fault = reply_fault(reply)) return fail(prefix + *fault);
    return std::move(reply.body);
}

} // namespace vr::services
