// Where an export goes when the user names no file.
#include "export/commands.hpp"
#include "export/encoding_args.hpp"
#include "storage/app_root.hpp"
#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace vr::exporting {

// Uses the plain seconds as the stamp without allocate_stamp, so the name has no serial and
// reserves nothing; the exports folder is not created here, and an unknown format names an .mp4.
Outcome<std::string> default_export_output_path(const std::string& format) {
    auto exports = storage::exports_dir();
    if (!exports) return fail(exports.error());
    auto secs = storage::unix_time_secs();
    if (!secs) return fail(secs.error());
    return storage::path_text(default_export_file_name(exports.value(), std::to_string(secs.value()),
                                                       export_format(format)));
}

} // namespace vr::exporting
