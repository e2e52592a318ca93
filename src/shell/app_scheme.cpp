// The app scheme: "vistaroam://app/<path>" serves the interface's files from
// the file table, decompressed; POST "vistaroam://app/ipc/<command>" is the
// command channel.
#include <memory>
#include <utility>

#include "shell/content_type.hpp"
#include "shell/local_file.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell_state.hpp"

namespace vr {

namespace {

constexpr std::string_view kIpcPrefix = "/ipc/";

struct PendingReply {
    WebKitURISchemeRequest* request; // one reference, released when answered
    Reply reply;
};

gboolean finish_pending(gpointer data) {
    std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
    const Reply& r = pending->reply;
    finish_request(pending->request, reply_status(r), r.ok ? "application/json" : "text/plain; charset=utf-8",
                   std::make_shared<const std::string>(std::move(pending->reply.body)));
    g_object_unref(pending->request);
    return G_SOURCE_REMOVE;
}

// The request is finished on the main thread, whichever thread answers.
Responder responder_for(WebKitURISchemeRequest* request) {
    g_object_ref(request);
    return [request](Reply reply) {
        g_main_context_invoke(nullptr, &finish_pending, new PendingReply{request, std::move(reply)});
    };
}

bool read_body(WebKitURISchemeRequest* request, std::string& body) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return true;
    std::string chunk(1 << 20, '\0');
    bool ok = true;
    for (;;) {
        gsize got = 0;
        if (!g_input_stream_read_all(stream, chunk.data(), chunk.size(), &got, nullptr, nullptr)) {
            ok = false;
            break;
        }
        body.append(chunk.data(), got);
        if (got < chunk.size()) break;
    }
    g_object_unref(stream);
    return ok;
}

void serve_call(ShellState& state, WebKitURISchemeRequest* request, std::string_view encoded_name) {
    auto headers = request_headers(request);
    // Calls come from the app's own pages only.
    if (auto origin = headers.find("origin"); origin != headers.end() && origin->second != kAppOrigin) {
        return finish_text(request, 403, "Forbidden origin");
    }
    const auto name = decode_url_path(encoded_name);
    if (!name) return finish_text(request, 400, "Malformed command name");
    ChannelCall call;
    call.name = *name;
    if (!read_body(request, call.body)) return finish_text(request, 400, "Unreadable request body");
    call.content_type = headers.count("content-type") ? headers["content-type"] : "";
    call.headers = std::move(headers);
    deliver_call(state.dispatcher, std::move(call), responder_for(request));
}

void serve_file(ShellState& state, WebKitURISchemeRequest* request, const std::string& encoded_path) {
    auto decoded = decode_url_path(encoded_path);
    std::string path = decoded ? *decoded : "";
    if (path.empty() || path == "/") path = "/index.html";
    const FileEntry* entry = state.context.files.find(path);
    if (!entry) return finish_text(request, 404, "Not found: " + path);
    auto content = state.cache.get(*entry);
    if (!content) return finish_text(request, 500, "Corrupt bundled file: " + path);
    finish_request(request, 200, std::string(content_type_for(path)), std::move(content),
                   {{"Cache-Control", "no-cache"}});
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    ShellState& state = *static_cast<ShellState*>(data);
    const UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    if (uri.host != "app") return finish_text(request, 404, "Unknown host");
    const std::string method = webkit_uri_scheme_request_get_http_method(request)
                                   ? webkit_uri_scheme_request_get_http_method(request)
                                   : "GET";
    if (uri.path.rfind(kIpcPrefix, 0) == 0) {
        if (method != "POST") return finish_text(request, 400, "Command calls use POST");
        return serve_call(state, request, std::string_view(uri.path).substr(kIpcPrefix.size()));
    }
    if (method != "GET" && method != "HEAD") return finish_text(request, 400, "Unsupported method " + method);
    serve_file(state, request, uri.path);
}

} // namespace

bool is_app_uri(const char* uri) {
    if (!uri) return false;
    const std::string_view text(uri);
    const std::string_view origin(kAppOrigin);
    return text.substr(0, origin.size()) == origin && (text.size() == origin.size() || text[origin.size()] == '/');
}

void register_app_scheme(WebKitWebContext* context, ShellState& state) {
    webkit_web_context_register_uri_scheme(context, kAppScheme, &on_app_request, &state, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

} // namespace vr
