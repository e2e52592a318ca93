// The channel's operations outside the command table, in one table: the
// window's (answered by the desktop shell; elsewhere they are unknown names),
// the keyring's and the environment's. Both carriers look a name up here
// before the dispatcher; any other name is a command.
#pragma once

#include <span>
#include <string_view>

#include "app/command_message.hpp"

namespace vr {

// What a carrier with a window does for the window operations. Called on the
// thread that delivers the call (the desktop shell's main thread).
struct WindowControl {
    virtual ~WindowControl() = default;
    virtual void minimize() = 0;
    virtual void toggle_maximize() = 0;
    virtual void close() = 0;
    virtual void start_dragging() = 0;
    virtual bool is_resizable() = 0;
    virtual void set_resizable(bool value) = 0;
    virtual void set_shadow(bool value) = 0;
    virtual void set_fullscreen(bool value) = 0;
};

struct ChannelOperation {
    std::string_view name;
    // Answers the message exactly once; `window` is null on a carrier
    // without a window.
    void (*answer)(WindowControl* window, const CommandMessage& message, const Responder& respond);
};

std::span<const ChannelOperation> channel_operations();

// The entry whose name equals `name`, or null (then the name is a command's).
const ChannelOperation* find_channel_operation(std::string_view name);

} // namespace vr
