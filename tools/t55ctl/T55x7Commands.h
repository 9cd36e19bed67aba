// t55ctl's T5577 tools: `t55x7 config decode|build` and `t55x7 em4100` compute configuration
// blocks and EM4100 frames offline; `send clone-em4100` writes an EM4100 number onto a T5577
// through the card panel's commands and waits for each reader result.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/T55x7Config.h"

namespace t55::ctl {

// A reader answered a clone step with a failure, or not within --wait.
inline constexpr int kExitCardFailure = 4;

// {"master_key":0,"extended":false,"data_rate":64,"modulation":"manchester","psk_clock":2,
//  "aor":false,"otp":false,"max_block":2,"password":false,"sequence_terminator":false,
//  "por_delay":false}, with "fast_write" and "inverse_data" after "por_delay" in extended mode;
// psk_clock is null for the undefined carrier code.
nlohmann::ordered_json T55x7ConfigJson(const core::T55x7Config& config);

// `t55x7 ...` on all its arguments (args[0] is "t55x7").
int T55x7(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `send clone-em4100 ...` on all its arguments (args[0] is "send").
int CloneEm4100(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace t55::ctl
