// Finishing a custom-scheme request with a status, headers and a body.
#pragma once

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <string>

namespace vr {

// `content_type` may carry parameters ("text/html; charset=utf-8"); the web
// view gets the bare type and the full header. The body is kept alive, not
// copied, until the web view has read it.
void finish_request(WebKitURISchemeRequest* request, int status, const std::string& content_type,
                    std::shared_ptr<const std::string> body, const std::map<std::string, std::string>& headers = {});

void finish_text(WebKitURISchemeRequest* request, int status, const std::string& text);

// The request's headers with lower-case names.
std::map<std::string, std::string> request_headers(WebKitURISchemeRequest* request);

// The URI's host and still-encoded path ("" when it does not parse).
struct UriParts {
    std::string host;
    std::string path;
};
UriParts split_uri(const char* uri);

} // namespace vr
