// The one check every text passes before it becomes a path (a command's
// argument, a header, a project's asset path, a dialog's answer, an FFmpeg
// argument, a local-file address): it must hold no NUL character. The system
// calls stop at the first NUL while every "lies inside" and "is the issued
// path" test compares the whole text, so a path with a NUL would be checked
// as one path and used as another.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vr::storage {

// None when the text can become a path; otherwise the error text, which
// names the text as `what` says ("`framesDir`", "The chosen file").
std::optional<std::string> nul_in_path(std::string_view text, std::string_view what);

} // namespace vr::storage
