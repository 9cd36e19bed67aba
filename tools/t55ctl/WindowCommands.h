// t55ctl encode and send for the main window's reader commands: the buzzer, the relays, the
// display texts, the stored standby texts, the clock and the administrator password, and the
// card panel's commands with the block dialog. Each runs the window's own checks on the texts
// given (the window's start texts where none is given), so the command line refuses exactly what
// the window refuses, with the same message.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace t55::ctl {

// An input the window refuses: its message goes to standard error and nothing is sent.
inline constexpr int kExitRefused = 1;

enum class Delivery {
    Encode,  // print the datagram as hexadecimal text
    Send,    // send it once
};

// The names of the window commands, sorted.
const std::vector<std::string_view>& WindowCommandNames();
bool IsWindowCommand(std::string_view name);

// `encode NAME ...` or `send NAME ...` for a window command: args[0] is the verb, args[1] the
// name. Throws tools::UsageError for words that are off, before the settings file is read or a
// socket is opened.
int RunWindowCommand(Delivery delivery, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err);

// `send NAME [OPTIONS]` on all its arguments (args[0] is "send").
int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
