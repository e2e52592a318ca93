// The web view stays on the app origin. Web links open in the user's browser
// (xdg-open, not waited for); every other navigation away is refused.
#include <cstring>

#include "shell/shell_state.hpp"

namespace vr {

namespace {

bool has_scheme(const char* uri, const char* scheme) {
    const std::size_t n = std::strlen(scheme);
    return g_ascii_strncasecmp(uri, scheme, n) == 0 && uri[n] == ':';
}

void open_in_browser(const char* uri) {
    const gchar* argv[] = {"xdg-open", uri, nullptr};
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                G_SPAWN_STDERR_TO_DEV_NULL),
                       nullptr, nullptr, nullptr, &error)) {
        g_warning("cannot open %s: %s", uri, error->message);
        g_error_free(error);
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE; // responses: the default
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!uri) uri = "";
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!new_window && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Frames the libraries make for themselves (blank, srcdoc, blob, data).
    if (!new_window && (has_scheme(uri, "about") || has_scheme(uri, "blob") || has_scheme(uri, "data"))) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (has_scheme(uri, "http") || has_scheme(uri, "https")) open_in_browser(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

} // namespace

void lock_navigation(WebKitWebView* web_view) {
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
}

} // namespace vr
