// Receive dispatch: the table of codes the console decodes and the dispatcher that runs them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "protocol/ConsoleState.h"
#include "protocol/Effects.h"

namespace t55::protocol {

// Every kind of datagram the console decodes. Codes listed together decode alike.
enum class ReceivedKind : std::uint8_t {
    ReaderParams,          // 0xF1
    ReaderGatewayParams,   // 0xF2
    CardSwipe,             // 0xC1, 0xD1, 0xD4
    Keypad,                // 0xC2, 0xD2
    QueryAnswer,           // 0xCE, 0xDE
    CardLeave,             // 0xCF, 0xDF
    SectorData,            // 0xC3
    CardAreaRead,          // 0xC5
    CardAreaUpdate,        // 0xCD
    CardBlocks,            // 0xD5
    WriteConfigResult,     // 0x20
    ReadBlocksResult,      // 0x21
    WriteBlocksResult,     // 0x22
    ChangePasswordResult,  // 0x23
    SetReadBlocksResult,   // 0x4A
    SetConfirm,            // 0x4B
    Clock,                 // 0xF8
};

// The kind of a received code byte, or nullopt for a code the console ignores.
std::optional<ReceivedKind> ReceivedKindOf(std::uint8_t code);

// The name a kind goes by in the protocol ("rptCardSwipe", ...).
std::string_view ReceivedKindName(ReceivedKind kind);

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

}  // namespace t55::protocol
