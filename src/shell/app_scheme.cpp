// The app scheme: "vistaroam://app/<path>" serves the interface's files from
// the file table, decompressed; POST "vistaroam://app/ipc/<command>" is the
// command channel.
#include <memory>
#include <utility>

#include "carrier/call_body.hpp"
#include "carrier/content_type.hpp"
#include "carrier/local_file.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell_state.hpp"
#include "shell/window_answers.hpp"
#include "storage/percent_decoding.hpp"

namespace vr {

namespace {

constexpr std::string_view kIpcPrefix = "/ipc/";

// The request is finished on the window's thread, whichever thread answers.
// An answer that comes after the window has closed is dropped with the
// request's reference: releasing it would call WebKit.
Responder responder_for(WebKitURISchemeRequest* request) {
    g_object_ref(request);
    return [request](Reply reply) {
        answer_on_window_thread([request, reply = std::move(reply)]() mutable {
            finish_request(request, reply_status(reply), reply.ok ? "application/json" : "text/plain; charset=utf-8",
                           std::make_shared<const std::string>(std::move(reply.body)));
            g_object_unref(request);
        });
    };
}

// Hands the call to the core once every call that arrived before it has gone.
void hand_on(ShellState& state, std::uint64_t place, ChannelCall call, WebKitURISchemeRequest* request) {
    state.call_order.ready(place, [&state, call = std::move(call), respond = responder_for(request)]() mutable {
        deliver_call(state.dispatcher, std::move(call), std::move(respond), state.window_control.get());
    });
}

// A call whose body is still arriving. The body is read without blocking
// the main thread (an export sends a large frame with every call), straight
// into the buffer that reaches the command: the web view's body stream
// already holds the bytes in memory and can be drained in a few large reads,
// where one asynchronous read per chunk would cost a round of the main loop
// each. The buffer grows by an allocation that may fail: a body there is no
// memory for is refused, and the window goes on.
struct BodyRead {
    ShellState* state;
    WebKitURISchemeRequest* request; // one reference, released when handed on
    GInputStream* stream;            // one reference
    ChannelCall call;                // its body grows while the body is read
    std::uint64_t place;             // in the order calls arrived
    gsize filled = 0;                // bytes of the body read so far
    char past_limit = 0;             // where a byte past the limit would go
};

// Where the next read goes and how much it may take; no room when there is
// no memory for it. The buffer grows only once it is full, each time to
// twice its size, which is what the buffer's own growth would allocate, up
// to the body limit; the one byte past it that tells a body too large is
// read aside.
struct Room {
    char* at = nullptr;
    gsize size = 0;
};

Room make_room(BodyRead* read) {
    CallBody& body = read->call.body;
    if (read->filled == body_size(body)) {
        const gsize room = next_read_room(read->filled, kCallBodyLimit);
        if (read->filled + room > kCallBodyLimit) return {&read->past_limit, 1};
        if (!resize_body(body, read->filled + room)) return {};
    }
    return {body_data(body) + read->filled, body_size(body) - read->filled};
}

enum class ReadEnd { complete, unreadable, too_large, out_of_memory };

void refuse_too_large(WebKitURISchemeRequest* request) {
    finish_text(request, kCallBodyTooLargeStatus, std::string(kCallBodyTooLarge));
}

void finish_read(BodyRead* read, ReadEnd end) {
    std::unique_ptr<BodyRead> done(read);
    g_object_unref(done->stream);
    if (end == ReadEnd::complete) {
        resize_body(done->call.body, done->filled); // shrinks: never fails
        hand_on(*done->state, done->place, std::move(done->call), done->request);
    } else {
        // The buffer goes before the answer is made: it may be what used up
        // the memory.
        done->call.body = std::string();
        if (end == ReadEnd::too_large) refuse_too_large(done->request);
        else if (end == ReadEnd::out_of_memory)
            finish_text(done->request, kCallBodyOutOfMemoryStatus, std::string(kCallBodyOutOfMemory));
        else finish_text(done->request, 400, "Unreadable request body");
        done->state->call_order.drop(done->place);
    }
    g_object_unref(done->request);
}

// After a read of `count` bytes (0 at the end, negative on error): false
// once the read is over and handed on, or refused. A body past the limit is
// refused as soon as a byte past it arrives, and read no further.
bool account(BodyRead* read, gssize count) {
    if (count > 0) {
        read->filled += static_cast<gsize>(count);
        if (read->filled <= kCallBodyLimit) return true;
        finish_read(read, ReadEnd::too_large);
        return false;
    }
    finish_read(read, count == 0 ? ReadEnd::complete : ReadEnd::unreadable);
    return false;
}

void read_body(BodyRead* read);

gboolean on_readable(GObject*, gpointer data) {
    read_body(static_cast<BodyRead*>(data));
    return G_SOURCE_REMOVE;
}

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* read = static_cast<BodyRead*>(data);
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
    if (account(read, count)) read_body(read);
}

void read_body(BodyRead* read) {
    auto* pollable = G_IS_POLLABLE_INPUT_STREAM(read->stream) ? G_POLLABLE_INPUT_STREAM(read->stream) : nullptr;
    if (!pollable || !g_pollable_input_stream_can_poll(pollable)) {
        const Room room = make_room(read);
        if (!room.at) return finish_read(read, ReadEnd::out_of_memory);
        return g_input_stream_read_async(read->stream, room.at, room.size, G_PRIORITY_DEFAULT, nullptr, &on_read, read);
    }
    for (;;) {
        const Room room = make_room(read);
        if (!room.at) return finish_read(read, ReadEnd::out_of_memory);
        GError* error = nullptr;
        const gssize count = g_pollable_input_stream_read_nonblocking(pollable, room.at, room.size, nullptr, &error);
        if (count < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            GSource* source = g_pollable_input_stream_create_source(pollable, nullptr);
            g_source_set_callback(source, G_SOURCE_FUNC(on_readable), read, nullptr);
            g_source_attach(source, nullptr);
            g_source_unref(source);
            return;
        }
        if (error) g_error_free(error);
        if (!account(read, count)) return;
    }
}

void serve_call(ShellState& state, WebKitURISchemeRequest* request, std::string_view encoded_name) {
    auto headers = request_headers(request);
    // Calls come from the app's own pages only.
    if (auto origin = headers.find("origin"); origin != headers.end() && origin->second != kAppOrigin) {
        return finish_text(request, 403, "Forbidden origin");
    }
    const auto name = storage::percent_decode(encoded_name);
    if (!name) return finish_text(request, 400, "Malformed command name");
    if (auto length = headers.find("content-length");
        length != headers.end() && declares_more_than(length->second, kCallBodyLimit)) {
        return refuse_too_large(request);
    }
    ChannelCall call;
    call.name = *name;
    call.content_type = headers.count("content-type") ? headers["content-type"] : "";
    call.body = empty_body_for(call.content_type);
    call.headers = std::move(headers);
    const std::uint64_t place = state.call_order.arrive();
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (!stream) return hand_on(state, place, std::move(call), request);
    g_object_ref(request);
    read_body(new BodyRead{&state, request, stream, std::move(call), place});
}

void serve_file(ShellState& state, WebKitURISchemeRequest* request, const std::string& encoded_path) {
    auto decoded = storage::percent_decode(encoded_path);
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
