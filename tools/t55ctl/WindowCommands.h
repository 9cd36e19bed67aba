// t55ctl encode and send for the main window's reader commands: the buzzer, the relays, the
// display texts, the stored standby texts, the clock and the administrator password, and the
// card panel's commands with the block dialog. Each runs the window's own checks on the texts
// given (the window's start texts where none is given), so the command line refuses exactly what
// the window refuses, with the same message.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Validation.h"
#include "protocol/Requests.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/SendOnce.h"

namespace t55::ctl {

// An input the window refuses: its message goes to standard error and nothing is sent.
inline constexpr int kExitRefused = 1;

// Builds a command into `result`. A text that does not convert ends it as the window's general
// error display would (refused), an unreadable settings file as a usage error; either is said
// on `err`, and the exit code comes back.
template <class Result, class Build>
std::optional<int> TryBuild(Result& result, Build&& build, std::ostream& err) {
    try {
        result = build();
        return std::nullopt;
    } catch (const core::ConversionError& e) {
        err << "t55ctl: " << e.what() << '\n';
        return kExitRefused;
    } catch (const settings::SettingsError& e) {
        err << "t55ctl: " << e.what() << '\n';
        return tools::kExitUsage;
    }
}

enum class Delivery {
    Encode,  // print the datagram as hexadecimal text
    Send,    // send it once
};

// The names of the window commands, sorted; the network-parameter dialogs' commands
// (NetCommands.h) among them.
const std::vector<std::string_view>& WindowCommandNames();
bool IsWindowCommand(std::string_view name);

// `encode NAME ...` or `send NAME ...` for a window command: args[0] is the verb, args[1] the
// name. Throws tools::UsageError for words that are off, before the settings file is read or a
// socket is opened.
// A `sink` takes what send would send once from a socket of its own.
int RunWindowCommand(Delivery delivery, const std::vector<std::string>& args, std::ostream& out,
                     std::ostream& err, const DatagramSink& sink = {});

// `send NAME [OPTIONS]` on all its arguments (args[0] is "send").
int Send(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
