// What a virtual reader does with the four network-parameter commands: its address, mask, target
// host, gateway, machine number, port and settings bits rewritten by SetNetParams or
// SetNetParamsOld (the one reader named by its factory serial) and its target host by
// SetTargetHostRange or SetTargetHostRangeOld (every reader of the model whose machine number
// lies in a range), so that its next search answer shows them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "sim/ReaderDiscovery.h"

namespace t55::sim {

// The network-parameter commands, each the value of its command code.
enum class NetCommand : std::uint8_t {
    SetNetParams = protocol::ToByte(protocol::CommandCode::SetNetParams),  // cross-gateway models
    SetNetParamsOld = protocol::ToByte(protocol::CommandCode::SetNetParamsOld),   // old models
    SetTargetHost = protocol::ToByte(protocol::CommandCode::SetTargetHostRange),  // cross-gateway
    SetTargetHostOld = protocol::ToByte(protocol::CommandCode::SetTargetHostRangeOld),  // old
};

// The code a command comes under.
constexpr protocol::CommandCode CodeOf(NetCommand command) {
    return static_cast<protocol::CommandCode>(command);
}

// The command of a code; nullopt for any other code.
std::optional<NetCommand> NetCommandOf(std::uint8_t code);
// The model that knows a command; the other model does not know the code at all.
ReaderModel ModelOf(NetCommand command);

enum class NetOutcome {
    NotForReader,  // another code, the other model's command, another serial or out of range
    Unaddressed,   // too short to carry the serial or the range
    Applied,       // done; the reader shows it
    Ignored,       // meant for this reader but refused; `reason` says why
};

enum class NetIgnoredBecause {
    None,
    TooShort,    // shorter than the command's layout
    WriteGuard,  // the four closing bytes of SetNetParams or SetTargetHost are not the reader's
    HostRepeat,  // bytes 9 to 12 of a target-host range do not repeat the host of bytes 5 to 8
};

struct NetEvent {
    NetOutcome outcome = NetOutcome::NotForReader;
    std::optional<NetCommand> command;  // set for Applied and Ignored
    NetIgnoredBecause reason = NetIgnoredBecause::None;
    std::string detail;  // for Ignored: a sentence naming the bytes at fault
};

// Applies one received datagram to one reader, changing `reader` when the command is applied.
// Bytes past the end of `datagram` are never read; bytes after a layout are not looked at.
//   SetNetParams (42 bytes, guard at 38 to 41) and SetNetParamsOld (20 bytes, no guard) are for
//   the reader whose factory serial is at bytes 33 to 36 (SetNetParams) or 15 to 18
//   (SetNetParamsOld); a datagram that stops before the serial's end names no reader
//   (Unaddressed).
//   SetTargetHost (24 bytes, guard at 20 to 23) and SetTargetHostOld (13 bytes) are for every
//   reader whose machine number lies in [first, last], bytes 1-2 and 3-4 low byte first
//   (first > last: none); a datagram of fewer than 5 bytes names no range (Unaddressed). The
//   host address of bytes 5-8 must be repeated in bytes 9-12, or the reader refuses it
//   (HostRepeat).
// SetNetParams sets every network field of the reader: the settings byte's beep, DHCP,
// card-leave and resend bits become the parameter bits of its ReaderGatewayParams answer, its
// MAC-mode bits the automatic search flags; MACs are kept as sent (all ff in automatic mode).
// SetNetParamsOld sets address, mask, host, machine number and the beep (bit 0 of the parameter
// bits). SetTargetHost sets the host address, the host MAC and its automatic flag (byte 19 not
// 0); SetTargetHostOld the host address. A reader given DHCP keeps the address it was sent:
// there is no DHCP server to ask.
NetEvent ApplyNetParams(VirtualReader& reader, const protocol::WriteGuard& guard,
                        std::span<const std::uint8_t> datagram);

}  // namespace t55::sim
