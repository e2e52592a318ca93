// Streaming a download into a file that its caller created (a hidden file of
// an import, placed under its name only when the download is whole), and
// clearing what killed downloads of earlier versions left in a folder.
#pragma once

#include <chrono>

#include "services/http_client.hpp"

namespace vr::services {

// Removes, in the open folder `folder`, the temporary files that downloads
// of this program used to write (".download-" names) and that have not been
// written to for `idle` (far longer than any stall limit, so a download
// still running elsewhere keeps its file). Only plain files, never what a
// link points to.
void remove_stale_downloads(int folder, std::chrono::seconds idle = std::chrono::minutes(30));

// Sends the request with the body going into the open file `fd` (which
// stays open); the written data is flushed afterwards, a failure there
// becoming a sink failure.
HttpReply fetch_into_file(const HttpClient& client, const HttpRequest& request, int fd);

} // namespace vr::services
