// The raw frame transport of write_export_frame_bytes: the frame's bytes are
// the call's raw body, and where the frame goes travels in five request
// headers. Header values arrive percent-encoded (the interface encodes them)
// so that a frames folder with non-ASCII characters can travel; they are
// checked as visible text first, then decoded.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_message.hpp"
#include "app/outcome.hpp"
#include "export/commands.hpp"

namespace vr {

// Reads the headers and takes the body's bytes out of the message, giving
// the six values the frame writer needs, or the transport's rejection text.
Outcome<exporting::FrameBytes> read_frame_call(CommandMessage& message);

} // namespace vr
