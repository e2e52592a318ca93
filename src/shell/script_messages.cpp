// The channel's message fallback:
//   window.webkit.messageHandlers.vistaroam.postMessage({cmd, payload, headers})
// resolves with {ok: true, value} or {ok: false, error}.
#include <jsc/jsc.h>

#include <new>
#include <string>
#include <utility>

#include "carrier/call_body.hpp"
#include "shell/shell_state.hpp"
#include "shell/window_answers.hpp"

namespace vr {

namespace {

// The result goes back on the window's thread. One that comes after the
// window has closed is dropped with its references: releasing them would
// call WebKit.
void answer_message(WebKitScriptMessageReply* reply, JSCContext* js, std::string json) {
    answer_on_window_thread([reply, js, json = std::move(json)] {
        JSCValue* value = jsc_value_new_from_json(js, json.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
        g_object_unref(js);
        webkit_script_message_reply_unref(reply);
    });
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    ShellState& state = *static_cast<ShellState*>(data);
    // Only the app's own page may call: a page that navigated elsewhere
    // (or a frame of another origin) gets no commands.
    if (!is_app_uri(webkit_web_view_get_uri(state.web_view))) {
        webkit_script_message_reply_return_error_message(reply, "Forbidden origin");
        return TRUE;
    }
    // The message's text is taken once and then moved along: a message may
    // carry a large payload. One there is no memory for is refused, and the
    // window goes on.
    char* text = jsc_value_to_json(value, 0);
    std::string json;
    try {
        json = text ? text : "null";
    } catch (const std::bad_alloc&) {
        g_free(text);
        webkit_script_message_reply_return_error_message(reply, std::string(kCallBodyOutOfMemory).c_str());
        return TRUE;
    }
    g_free(text);
    auto* reply_ref = webkit_script_message_reply_ref(reply);
    auto* js = static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(value)));
    // In turn with the channel's calls, whose bodies may still be arriving.
    state.call_order.ready(state.call_order.arrive(), [&state, json = std::move(json), reply_ref, js] {
        deliver_message(
            state.dispatcher, json, [reply_ref, js](std::string answer) { answer_message(reply_ref, js, std::move(answer)); },
            state.window_control.get());
    });
    return TRUE;
}

} // namespace

void register_script_messages(WebKitUserContentManager* manager, ShellState& state) {
    g_signal_connect(manager, "script-message-with-reply-received::vistaroam", G_CALLBACK(on_message), &state);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, "vistaroam", nullptr);
}

} // namespace vr
