// t55ctl's card commands: the card panel's buttons (read blocks, write blocks, write the
// configuration block, change the card password) and the block-selection dialog, each a Build of
// the window command table from its options.
#pragma once

#include "core/Validation.h"
#include "protocol/Requests.h"
#include "tools/common/CommandArgs.h"
#include "tools/t55ctl/WindowInputs.h"

namespace t55::ctl {

// The block-selection dialog's button, set-read-blocks.
protocol::Request SetReadBlocks(const tools::ParsedArgs& parsed, const core::Addressing& addressing,
                                Keys& keys);
protocol::Request ReadBlocks(const tools::ParsedArgs& parsed, const core::Addressing& addressing,
                             Keys& keys);
protocol::Request WriteBlocks(const tools::ParsedArgs& parsed, const core::Addressing& addressing,
                              Keys& keys);
protocol::Request WriteConfig(const tools::ParsedArgs& parsed, const core::Addressing& addressing,
                              Keys& keys);
protocol::Request ChangeCardPassword(const tools::ParsedArgs& parsed,
                                     const core::Addressing& addressing, Keys& keys);

}  // namespace t55::ctl
