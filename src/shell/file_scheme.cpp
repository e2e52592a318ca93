// The local-file scheme: "vistaroam-file://local/<percent-encoded absolute
// path>" serves any local file to the app's pages, with byte ranges.
#include <memory>
#include <utility>

#include "carrier/local_file.hpp"
#include "shell/scheme_response.hpp"
#include "shell/shell_state.hpp"

namespace vr {

namespace {

void on_file_request(WebKitURISchemeRequest* request, gpointer) {
    const UriParts uri = split_uri(webkit_uri_scheme_request_get_uri(request));
    auto headers = request_headers(request);
    std::map<std::string, std::string> cors{{"Access-Control-Allow-Origin", kAppOrigin},
                                            {"Access-Control-Expose-Headers", "Content-Range, Accept-Ranges"}};
    if (uri.host != "local" || uri.path.empty()) {
        return finish_request(request, 404, "text/plain; charset=utf-8", std::make_shared<const std::string>("Not found"),
                              cors);
    }
    const auto range = headers.find("range");
    // Served on the window's thread: a full read budget is answered at once.
    LocalFileAnswer file = read_local_file(std::string_view(uri.path).substr(1),
                                           range != headers.end() ? &range->second : nullptr, local_read_budget(),
                                           false);
    const std::string type = file.headers.count("Content-Type") ? file.headers["Content-Type"] : "application/octet-stream";
    file.headers.erase("Content-Type");
    file.headers.insert(cors.begin(), cors.end());
    // The body keeps its share of the read budget until the web view has
    // taken all of it.
    auto held = std::make_shared<std::pair<std::string, std::shared_ptr<void>>>(std::move(file.body),
                                                                               std::move(file.budgetShare));
    finish_request(request, file.status, type, std::shared_ptr<const std::string>(held, &held->first), file.headers);
}

} // namespace

void register_file_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kFileScheme, &on_file_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kFileScheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, kFileScheme);
}

} // namespace vr
