// Which option gave the text of a field that the window's checks refuse, so that a refusal
// names what to change on the command line.
#pragma once

#include <string>
#include <string_view>

#include "core/Validation.h"

namespace t55::ctl {

// The option that gives a field's text ("--machine"); for a field of several boxes the option
// of the whole address or MAC.
std::string_view OptionOf(core::Field field);

// The option of one box: "--machine", or "--mask, part 3" for the third octet of the mask.
std::string OptionOf(core::FieldBox box);

// The refusal as t55ctl prints it: the check's message, then the option in brackets. A failure
// that names no field (no block ticked) names `blockOptions` instead, when the command has any.
std::string RefusalText(const core::CheckFailure& failure, std::string_view blockOptions = {});

}  // namespace t55::ctl
