// Receive dispatch.
#include "protocol/Dispatch.h"

#include "protocol/CardCommands.h"
#include "protocol/CardData.h"
#include "protocol/CardReports.h"
#include "protocol/ClockPassword.h"
#include "protocol/Discovery.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// Starts from a new result, so its effects list is allocated afresh for each decoded datagram. The
// overload below does the work and can reuse a list.
Dispatched DispatchDatagram(std::span<const std::uint8_t> datagram, ConsoleState& state,
                            const DecodeInputs& inputs) {
    Dispatched result;
    DispatchDatagram(datagram, state, inputs, result);
    return result;
}

void DispatchDatagram(std::span<const std::uint8_t> datagram, ConsoleState& state,
                      const DecodeInputs& inputs, Dispatched& result) {
    // Both fields are emptied before the first early return; otherwise a reused result would show
    // the previous datagram's code and effects for an empty or ignored one.
    result.code.reset();
    result.effects.clear();
    if (datagram.empty()) {
        return;
    }
    // Set before the kind is looked up, so the caller can tell the two quiet outcomes apart: an
    // empty datagram leaves no code, an ignored one leaves its code with no effects.
    result.code = datagram[0];
    const auto kind = ReceivedKindOf(datagram[0]);
    if (!kind) {
        return;
    }
    // Made only once the code is known, so ignored datagrams cost no copy. Decoders read at fixed
    // offsets and rely on the zeros that follow a short datagram; of one with 300 bytes, the last
    // 31 are dropped.
    const ReceiveBuffer buffer(datagram);
    Effects& out = result.effects;
    // No decoder produces more than a handful; one allocation instead of regrowing.
    out.reserve(4);
    // Each decoder is passed only what it may use, so the argument lists show which reports can
    // change the state and which depend on the window's inputs.
    switch (*kind) {
        case ReceivedKind::CardSwipe: DecodeCardSwipe(buffer, state, inputs, out); break;
        case ReceivedKind::Keypad: DecodeKeypad(buffer, inputs, out); break;
        case ReceivedKind::QueryAnswer: DecodeQueryAnswer(buffer, state, out); break;
        case ReceivedKind::CardLeave: DecodeCardLeave(buffer, state, inputs, out); break;
        case ReceivedKind::ReaderParams: DecodeReaderParams(buffer, inputs, out); break;
        case ReceivedKind::ReaderGatewayParams:
            DecodeReaderGatewayParams(buffer, inputs, out);
            break;
        case ReceivedKind::SectorData: DecodeSectorData(buffer, state, out); break;
        case ReceivedKind::CardAreaRead: DecodeCardAreaRead(buffer, inputs, out); break;
        case ReceivedKind::CardAreaUpdate: DecodeCardAreaUpdate(buffer, inputs, out); break;
        case ReceivedKind::CardBlocks: DecodeCardBlocks(buffer, inputs, out); break;
        // These four share a decoder that is not told the kind, so whatever sets them apart has to
        // come from the buffer.
        case ReceivedKind::WriteConfigResult:
        case ReceivedKind::ReadBlocksResult:
        case ReceivedKind::WriteBlocksResult:
        case ReceivedKind::ChangePasswordResult: DecodeCardResult(buffer, out); break;
        case ReceivedKind::SetReadBlocksResult: DecodeSetReadBlocksResult(buffer, out); break;
        // The decoder gets no buffer, so the rest of a confirmation has no influence on its
        // effects.
        case ReceivedKind::SetConfirm: DecodeSetConfirm(out); break;
        // The inputs are not passed because the acknowledgement of a clock reply does not go to
        // the configured udpPort.
        case ReceivedKind::Clock: DecodeClock(buffer, out); break;
    }
}

}  // namespace t55::protocol
