// Receive dispatch.
#include "protocol/Dispatch.h"

#include "protocol/CardCommands.h"
#include "protocol/CardData.h"
#include "protocol/CardReports.h"
#include "protocol/ClockPassword.h"
#include "protocol/Discovery.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

std::optional<ReceivedKind> ReceivedKindOf(std::uint8_t code) {
    switch (code) {
        case 0xF1: return ReceivedKind::ReaderParams;
        case 0xF2: return ReceivedKind::ReaderGatewayParams;
        case 0xC1:
        case 0xD1:
        case 0xD4: return ReceivedKind::CardSwipe;
        case 0xC2:
        case 0xD2: return ReceivedKind::Keypad;
        case 0xCE:
        case 0xDE: return ReceivedKind::QueryAnswer;
        case 0xCF:
        case 0xDF: return ReceivedKind::CardLeave;
        case 0xC3: return ReceivedKind::SectorData;
        case 0xC5: return ReceivedKind::CardAreaRead;
        case 0xCD: return ReceivedKind::CardAreaUpdate;
        case 0xD5: return ReceivedKind::CardBlocks;
        case 0x20: return ReceivedKind::WriteConfigResult;
        case 0x21: return ReceivedKind::ReadBlocksResult;
        case 0x22: return ReceivedKind::WriteBlocksResult;
        case 0x23: return ReceivedKind::ChangePasswordResult;
        case 0x4A: return ReceivedKind::SetReadBlocksResult;
        case 0x4B: return ReceivedKind::SetConfirm;
        case 0xF8: return ReceivedKind::Clock;
        default: return std::nullopt;
    }
}

std::string_view ReceivedKindName(ReceivedKind kind) {
    switch (kind) {
        case ReceivedKind::ReaderParams: return "rptReaderParams";
        case ReceivedKind::ReaderGatewayParams: return "rptReaderGatewayParams";
        case ReceivedKind::CardSwipe: return "rptCardSwipe";
        case ReceivedKind::Keypad: return "rptKeypad";
        case ReceivedKind::QueryAnswer: return "rptQueryAnswer";
        case ReceivedKind::CardLeave: return "rptCardLeave";
        case ReceivedKind::SectorData: return "rptSectorData";
        case ReceivedKind::CardAreaRead: return "rptCardAreaRead";
        case ReceivedKind::CardAreaUpdate: return "rptCardAreaUpdate";
        case ReceivedKind::CardBlocks: return "rptCardBlocks";
        case ReceivedKind::WriteConfigResult: return "rptWriteConfigResult";
        case ReceivedKind::ReadBlocksResult: return "rptReadBlocksResult";
        case ReceivedKind::WriteBlocksResult: return "rptWriteBlocksResult";
        case ReceivedKind::ChangePasswordResult: return "rptChangePasswordResult";
        case ReceivedKind::SetReadBlocksResult: return "rptSetReadBlocksResult";
        case ReceivedKind::SetConfirm: return "rptSetConfirm";
        case ReceivedKind::Clock: return "rptClock";
    }
    return {};
}

Dispatched DispatchDatagram(std::span<const std::uint8_t> datagram, ConsoleState& state,
                            const DecodeInputs& inputs) {
    Dispatched result;
    if (datagram.empty()) {
        return result;
    }
    result.code = datagram[0];
    const auto kind = ReceivedKindOf(datagram[0]);
    if (!kind) {
        return result;
    }
    const ReceiveBuffer buffer(datagram);
    Effects& out = result.effects;
    // No decoder produces more than a handful; one allocation instead of regrowing.
    out.reserve(4);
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
        case ReceivedKind::WriteConfigResult:
        case ReceivedKind::ReadBlocksResult:
        case ReceivedKind::WriteBlocksResult:
        case ReceivedKind::ChangePasswordResult: DecodeCardResult(buffer, out); break;
        case ReceivedKind::SetReadBlocksResult: DecodeSetReadBlocksResult(buffer, out); break;
        case ReceivedKind::SetConfirm: DecodeSetConfirm(out); break;
        case ReceivedKind::Clock: DecodeClock(buffer, out); break;
    }
    return result;
}

}  // namespace t55::protocol
