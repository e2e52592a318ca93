// Asking the file system about a path.
#pragma once

#include <string>

#include <sys/stat.h>

namespace vr::exporting {

// True when the file system gives metadata for the path (it exists, whatever
// it is; a link is followed).
inline bool has_metadata(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// True for a regular file (a link is followed): what FFmpeg may be handed as
// an input. A pipe with no writer would hold FFmpeg, and the export, forever.
inline bool is_regular_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace vr::exporting
