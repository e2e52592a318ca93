// Command bodies of video export and narration timing.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::exporting {

// One frame as the raw frame transport hands it over (headers already read).
struct FrameBytes {
    std::string framesDir;
    std::uint32_t frameIndex = 0;
    std::string frameExtension;
    std::optional<std::string> sessionId;
    bool streaming = false;
    std::vector<unsigned char> bytes;
};

Outcome<ExportResult> enqueue_export(const ExportJob& job);
Outcome<FrameExportSession> begin_frame_export(const BeginFrameExportRequest& request);
Outcome<Unit> write_export_frame(const WriteFrameRequest& request);
Outcome<Unit> write_export_frame_bytes(FrameBytes frame);
Outcome<ExportResult> finish_frame_export(const FinishFrameExportRequest& request);
Outcome<Unit> discard_frame_export(const DiscardFrameExportRequest& request);
Outcome<Unit> cancel_frame_export();
Outcome<std::string> default_export_output_path(const std::string& format);
Outcome<std::string> fit_narration_duration(const FitNarrationDurationRequest& request);

} // namespace vr::exporting
