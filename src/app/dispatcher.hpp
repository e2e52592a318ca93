// The command table: the 35 command names, each with its mode (in arrival
// order on the command lane, or side by side on the blocking pool), the key of
// its argument and its body. `dispatch` (command_message.hpp) looks names up
// here.
#pragma once

#include <span>
#include <string_view>

#include "app/command_message.hpp"

namespace vr {

// Lane: one at a time, in the order the calls arrive, on the command lane's
// thread. Blocking: on the blocking pool, several at once, answered as they
// finish. Neither runs on the thread that delivers calls.
enum class Mode { Lane, Blocking };

struct Command {
    std::string_view name;
    Mode mode;
    std::string_view key; // argument key; empty when the command reads none
    Reply (*run)(const Command& self, CommandMessage& message);
};

std::span<const Command> command_table();

// The entry whose name equals `name` byte for byte, or null.
const Command* find_command(std::string_view name);

} // namespace vr
