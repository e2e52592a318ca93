/*
 * Finds where the application's folders live. resolve_app_root uses the test override when one is
 * set; otherwise it takes the current directory, stepping up out of the native source folder. The
 * projects and exports folders are built on it. Projects come from HOME first.
 */
#include "storage/app_root.hpp"

#include <cstdlib>
#include <system_error>

#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

namespace {
std::optional<fs::path>& root_override() {
    // A function-local static, so it exists at its first use.
    static std::optional<fs::path> value;
    return value;
}
} // namespace

void set_app_root_override(std::optional<fs::path> root) { root_override() = std::move(root); }

Outcome<fs::path> resolve_app_root() {
    if (root_override()) return *root_override();
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return fail(error_to_string(ec));
    fs::path last = cwd.filename();
    // A start in /home/u/app/src gives /home/u/app.
    if (last.native() == kNativeSourceFolder) {
        if (!path_has_parent(cwd)) return fail("Cannot resolve project root");
        return cwd.parent_path();
    }
    return cwd;
}

Outcome<fs::path> default_projects_dir() {
    // The application root is read only when HOME is unset, so its failures matter only then.
    if (const char* home = std::getenv("HOME")) {
        return fs::path(home) / "Documents" / "Vistaroam" / "Projects";
    }
    auto root = resolve_app_root();
    if (!root) return fail(root.error());
    return root.value() / "projects";
}

Outcome<fs::path> exports_dir() {
    auto root = resolve_app_root();
    if (!root) return fail(root.error());
    return root.value() / "exports";
}

} // namespace vr::storage
