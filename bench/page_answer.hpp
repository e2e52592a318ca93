// The answer of a script the desktop benchmarks run in the page with
// webkit_web_view_call_async_javascript_function: the JSON text it returns,
// parsed, or nothing (the failure is printed).
#pragma once

#include <webkit2/webkit2.h>

#include <iostream>
#include <optional>

#include "app/json.hpp"

inline std::optional<nlohmann::json> page_answer(GObject* view, GAsyncResult* res, const char* what) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
    if (!value) {
        std::cerr << what << " failed: " << (error ? error->message : "?") << "\n";
        if (error) g_error_free(error);
        return std::nullopt;
    }
    char* text = jsc_value_to_string(value);
    auto answer = nlohmann::json::parse(text);
    g_free(text);
    g_object_unref(value);
    return answer;
}
