// The card panel's commands from the operator's texts to the datagram and its destination: the
// panel's checks in their order (core/CardChecks), then the conversion of the texts and the
// encoder. The window and t55ctl both build the card commands here.
#pragma once

#include "core/CardChecks.h"
#include "core/Validation.h"
#include "protocol/CardCommands.h"
#include "protocol/Conventions.h"
#include "protocol/Requests.h"

namespace t55::protocol {

// The set-read-blocks button once the block dialog closed with OK: the dialog's check (which the
// dialog has already passed), the machine number and the octets (also when broadcasting), then
// cmdSetReadBlocks.
Request SetReadBlocksRequest(const core::Addressing& addressing,
                             const core::BlockChoiceTexts& choice, const WriteGuard& guard);

// The other card buttons convert the machine number without its check and never check the
// octets: a text that is no integer is a conversion failure (core::ConversionError).
Request ReadBlocksRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel);
// With the panel as the write-blocks button leaves it: block 0 unticked.
Request WriteBlocksRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                           const WriteGuard& guard);
Request WriteConfigRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                           const WriteGuard& guard);
Request ChangeCardPasswordRequest(const core::Addressing& addressing,
                                  const core::CardPanelTexts& panel, const WriteGuard& guard);

// The same from what the panel's checks let through (core::ReadReadBlocksCommand and
// core::ReadWriteConfigCommand), for a window that runs the checks itself before it builds the
// command: only the destination is formed here.
Request ReadBlocksRequest(const core::Addressing& addressing,
                          const core::ReadBlocksValues& checked);
Request WriteConfigRequest(const core::Addressing& addressing,
                           const core::WriteConfigValues& checked, const WriteGuard& guard);

}  // namespace t55::protocol
