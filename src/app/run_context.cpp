/*
 * Builds the shell's context from the default configuration and the given file table.
 */
#include "app/run_context.hpp"

#include <utility>

namespace vr {

AppContext build_app_context(FileTable files) {
    AppContext context;
    context.files = std::move(files);
    return context;
}

} // namespace vr
