// Bodies not built yet: each rejects the call with a text naming its command.
// Replace a function here by moving it to its real module.
#include "export/commands.hpp"

namespace vr::exporting {
Outcome<ExportResult> enqueue_export(const ExportJob& /*job*/) { return fail("Command enqueue_export is not available yet"); }
Outcome<FrameExportSession> begin_frame_export(const BeginFrameExportRequest& /*request*/) { return fail("Command begin_frame_export is not available yet"); }
Outcome<Unit> write_export_frame(const WriteFrameRequest& /*request*/) { return fail("Command write_export_frame is not available yet"); }
Outcome<Unit> write_export_frame_bytes(FrameBytes /*frame*/) { return fail("Command write_export_frame_bytes is not available yet"); }
Outcome<ExportResult> finish_frame_export(const FinishFrameExportRequest& /*request*/) { return fail("Command finish_frame_export is not available yet"); }
Outcome<Unit> discard_frame_export(const DiscardFrameExportRequest& /*request*/) { return fail("Command discard_frame_export is not available yet"); }
Outcome<Unit> cancel_frame_export() { return fail("Command cancel_frame_export is not available yet"); }
Outcome<std::string> default_export_output_path(const std::string& /*format*/) { return fail("Command default_export_output_path is not available yet"); }
Outcome<std::string> fit_narration_duration(const FitNarrationDurationRequest& /*request*/) { return fail("Command fit_narration_duration is not available yet"); }

} // namespace vr::exporting
