// Receive dispatch: the kinds of datagram the console decodes and the dispatcher that runs them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/Codes.h"
#include "protocol/ConsoleState.h"
#include "protocol/Effects.h"

namespace t55::protocol {

// The kind of a received code byte (its row's decoder), or nullopt for a code the console
// ignores, the console's own commands heard back among them.
constexpr std::optional<ReceivedKind> ReceivedKindOf(std::uint8_t code) {
    const ReportRow* row = ReportRowOf(code);
    return row != nullptr ? std::optional<ReceivedKind>(row->decoder) : std::nullopt;
}

struct Dispatched {
    // Byte 0 of the datagram; nullopt for an empty datagram.
    std::optional<std::uint8_t> code;
    // What the console does, in order. Empty for an ignored datagram.
    Effects effects;
};

// Handles one received datagram of any size: copies at most 269 bytes into a zero-filled receive
// buffer and runs the decoder of its code. Empty datagrams and unknown codes give no effects.
// Never reads outside the datagram or the buffer, whatever the datagram holds.
Dispatched DispatchDatagram(std::span<const std::uint8_t> datagram, ConsoleState& state,
                            const DecodeInputs& inputs);
// The same into `into`, whatever it held: its list keeps its room, so a receive path that hands
// in the room of a list it is done with allocates none for the next datagram.
void DispatchDatagram(std::span<const std::uint8_t> datagram, ConsoleState& state,
                      const DecodeInputs& inputs, Dispatched& into);

}  // namespace t55::protocol
