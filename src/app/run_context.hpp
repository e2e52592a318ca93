// The application's fixed configuration and the context the desktop shell
// runs with. Nothing here is read at run time: the values are the program's.
#pragma once

#include <cstdint>
#include <string>

#include "app/filetable.hpp"
#include "app/icon.hpp"

namespace vr {

struct WindowConfig {
    std::string label = "main";
    std::string title = "Vistaroam";
    std::string start_page = "index.html";
    int width = 1440; // logical pixels, inner size
    int height = 920;
    int min_width = 1180;
    int min_height = 760;
    bool decorated = false; // frameless: the interface draws its own title bar
    bool shadow = true;
    bool resizable = true;
    bool fullscreen = false;
    bool maximized = false;
};

struct AppConfig {
    std::string product_name = "Vistaroam";
    std::string version = "0.1.0";
    std::string identifier = "com.halvenor.studio";
    std::string short_name = "vistaroam";
    std::string description = "Designs camera flights over a 3D globe and exports them as video";
    std::string authors = "Vistaroam";
    WindowConfig window;
};

// What the desktop shell runs with: the configuration, the interface's
// files and the default window icon (set by start-up once it is decoded).
struct AppContext {
    AppConfig config;
    FileTable files;
    WindowIcon default_icon;
};

// Builds the context from the fixed configuration, taking the file table as
// the source of interface files. Runs on the context thread.
AppContext build_app_context(FileTable files);

} // namespace vr
