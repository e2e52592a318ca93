#include "app/run_context.hpp"

#include <utility>

namespace vr {

AppContext generate_context_on_thread(FileTable files) {
    AppContext context;
    context.files = std::move(files);
    return context;
}

} // namespace vr
