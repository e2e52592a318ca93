// Discarding an export: the stream stops, the frames folder and the partial
// output go, provided they are the ones this export was issued.
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#include "export/commands.hpp"
#include "export/export_session.hpp"
#include "export/path_checks.hpp"
#include "export/stream_encoder.hpp"
#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {
std::string refusal_text(const std::string& path) {
    return "Refusing to remove a path the current export did not create: " + path;
}
} // namespace

Outcome<Unit> discard_frame_export(const DiscardFrameExportRequest& request) {
    abort_pipe_export();
    if (has_metadata(request.framesDir)) {
        if (!is_issued_frames_dir(request.framesDir)) return fail(refusal_text(request.framesDir));
        std::error_code ec;
        fs::remove_all(request.framesDir, ec);
        if (ec) return fail(storage::error_to_string(ec));
    }
    if (has_metadata(request.outputPath)) {
        if (!is_issued_output_path(request.outputPath)) return fail(refusal_text(request.outputPath));
        if (::unlink(request.outputPath.c_str()) != 0) return fail(storage::errno_to_string(errno));
    }
    return Unit{};
}

} // namespace vr::exporting
