// The app scheme: "vistaroam://app/<path>" serves the interface's files from
// the file table, decompressed; POST "vistaroam://app/ipc/<command>" is the
// command channel.
#include <cstdlib>
#include <memory>
#include <utility>

#include "carrier/content_type.hpp"
#include "carrier/local_file.hpp"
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

// A call whose body is still arriving. The body is read without blocking
// the main thread (an export sends a large frame with every call).
struct BodyRead {
    ShellState* state;
    WebKitURISchemeRequest* request; // one reference, released when handed on
    GInputStream* stream;
    ChannelCall call;
};

void read_next_chunk(BodyRead* read);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<BodyRead*>(data);
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, nullptr);
    gsize size = 0;
    const auto* bytes = chunk ? static_cast<const char*>(g_bytes_get_data(chunk, &size)) : nullptr;
    if (chunk && size > 0) {
        read->call.body.append(bytes, size);
        g_bytes_unref(chunk);
        return read_next_chunk(read);
    }
    std::unique_ptr<BodyRead> done(read);
    if (chunk) g_bytes_unref(chunk);
    g_object_unref(done->stream);
    if (!chunk) {
        finish_text(done->request, 400, "Unreadable request body");
    } else {
        deliver_call(done->state->dispatcher, std::move(done->call), responder_for(done->request),
                     done->state->window_control.get());
    }
    g_object_unref(done->request);
}

void read_next_chunk(BodyRead* read) {
    g_input_stream_read_bytes_async(read->stream, 1 << 20, G_PRIORITY_DEFAULT, nullptr, &on_chunk, read);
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
    call.content_type = headers.count("content-type") ? headers["content-type"] : "";
    if (auto length = headers.find("content-length"); length != headers.end()) {
        call.body.reserve(std::strtoull(length->second.c_str(), nullptr, 10) & 0x3fffffffu);
    }
    call.headers = std::move(headers);
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) {
        return deliver_call(state.dispatcher, std::move(call), responder_for(request), state.window_control.get());
    }
    g_object_ref(request);
    read_next_chunk(new BodyRead{&state, request, stream, std::move(call)});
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
