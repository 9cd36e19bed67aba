// t55ctl encode and send for the network-parameter dialogs: set-net (one cross-gateway reader,
// CommandCode::SetNetParams), set-net-old (one old-model reader, SetNetParamsOld), target-range
// (the target host of a range of cross-gateway readers, SetTargetHostRange) and target-range-old
// (the same for old models, SetTargetHostRangeOld). The options fill the dialog's boxes, the
// dialog's OK checks run on them, and the window's datagram goes, as the window sends it, to
// 255.255.255.255 whatever else is asked.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tools/t55ctl/WindowCommands.h"

namespace t55::ctl {

// The names of the network-parameter commands, sorted.
const std::vector<std::string_view>& NetCommandNames();
bool IsNetCommand(std::string_view name);

// `encode NAME ...` or `send NAME ...` for a network-parameter command: args[0] is the verb,
// args[1] the name. Throws tools::UsageError for words that are off (a missing option, an
// address, MAC or serial of the wrong shape, --to or --broadcast), before the settings file is
// read or a socket is opened.
int RunNetCommand(Delivery delivery, const std::vector<std::string>& args, std::ostream& out,
                  std::ostream& err, const DatagramSink& sink = {});

}  // namespace t55::ctl
