/*
 * Finishes WebKit custom-scheme requests and reads what they carry. finish_request wraps a shared
 * body in GBytes without copying it, then builds a response with the status, the bare content type
 * and the full headers, and hands it to the request. finish_text is its plain-text form.
 * request_headers gathers the request's headers under lower-case names, and split_uri takes a
 * URI's host and still-encoded path.
 */
#include "shell/scheme_response.hpp"

#include <libsoup/soup.h>

#include "carrier/channel.hpp"
#include "storage/ascii_case.hpp"

namespace vr {

namespace {

// Codes not listed here get the reason phrase "Error".
const char* reason_for(int status) {
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    default: return "Error";
    }
}

} // namespace

void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                    std::shared_ptr<const std::string> body, const std::map<std::string, std::string>& headers) {
    // The heap-held shared_ptr is the GBytes' free data: the lambda deletes it when the last
    // GBytes reference goes, so the string stays alive until the stream is done with it.
    auto* keep = new std::shared_ptr<const std::string>(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func((*keep)->data(), (*keep)->size(),
                                               [](gpointer p) { delete static_cast<std::shared_ptr<const std::string>*>(p); },
                                               keep);
    const gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The memory stream holds its own reference to the bytes, so this one can go at once.
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason_for(status));
    // "text/html; charset=utf-8" gives "text/html"; with no ';', find gives npos and substr keeps
    // the whole string.
    webkit_uri_scheme_response_set_content_type(response, content_type.substr(0, content_type.find(';')).c_str());
    SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(out, "Content-Type", content_type.c_str());
    // A caller's header replaces an earlier one of the same name, Content-Type included.
    for (const auto& [name, value] : headers) soup_message_headers_replace(out, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, out); // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text) {
    finish_request(request, status, "text/plain; charset=utf-8", std::make_shared<const std::string>(text));
}

std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request) {
    std::map<std::string, std::string> out;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    if (!headers) return out;
    // Names that differ only in case land on one key, and the last one seen wins.
    soup_message_headers_foreach(
        headers,
        [](const char* name, const char* value, gpointer data) {
            (*static_cast<std::map<std::string, std::string>*>(data))[storage::ascii_lower(name)] = value;
        },
        &out);
    return out;
}

UriParts split_uri(const char* uri) {
    UriParts parts;
    // With G_URI_FLAGS_ENCODED, percent-escapes stay in the path. A URI that fails to parse leaves
    // both parts empty.
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return parts;
    // A URI with no host leaves the host empty.
    if (const char* host = g_uri_get_host(parsed)) parts.host = host;
    parts.path = g_uri_get_path(parsed);
    g_uri_unref(parsed);
    return parts;
}

} // namespace vr
