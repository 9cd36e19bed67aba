// Receive dispatch.
#include "protocol/Dispatch.h"

#include "protocol/CardCommands.h"
#include "protocol/CardData.h"
#include "protocol/CardReports.h"
#include "protocol/ClockPassword.h"
#include "protocol/Discovery.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// Routes a received datagram to a decoder by its first byte. ReceivedKindOf folds report codes
// that are decoded alike into one kind, and DispatchDatagram switches on that kind and lets the
// decoder append its effects. The card swipe, query answer, card leave and sector data decoders
// are also handed the console state, which outlives the call, so datagrams should be dispatched in
// the order they arrived. A new report needs its code mapped here, a name in ReceivedKindName and
// a case in the dispatcher.
std::optional<ReceivedKind> ReceivedKindOf(std::uint8_t code) {
    // Every report code is listed, so a code added to the table without a kind is a warning.
    switch (static_cast<ReportCode>(code)) {
        case ReportCode::ReaderParams: return ReceivedKind::ReaderParams;
        case ReportCode::ReaderGatewayParams: return ReceivedKind::ReaderGatewayParams;
        case ReportCode::CardSwipeOld:
        case ReportCode::CardSwipe:
        case ReportCode::CardSwipe16: return ReceivedKind::CardSwipe;
        case ReportCode::KeypadOld:
        case ReportCode::Keypad: return ReceivedKind::Keypad;
        case ReportCode::QueryAnswerOld:
        case ReportCode::QueryAnswer: return ReceivedKind::QueryAnswer;
        case ReportCode::CardLeaveOld:
        case ReportCode::CardLeave: return ReceivedKind::CardLeave;
        case ReportCode::SectorData: return ReceivedKind::SectorData;
        case ReportCode::CardAreaRead: return ReceivedKind::CardAreaRead;
        case ReportCode::CardAreaUpdate: return ReceivedKind::CardAreaUpdate;
        case ReportCode::CardBlocks: return ReceivedKind::CardBlocks;
        case ReportCode::WriteConfigResult: return ReceivedKind::WriteConfigResult;
        case ReportCode::ReadBlocksResult: return ReceivedKind::ReadBlocksResult;
        case ReportCode::WriteBlocksResult: return ReceivedKind::WriteBlocksResult;
        case ReportCode::ChangePasswordResult: return ReceivedKind::ChangePasswordResult;
        case ReportCode::SetReadBlocksResult: return ReceivedKind::SetReadBlocksResult;
        case ReportCode::SetConfirm: return ReceivedKind::SetConfirm;
        case ReportCode::Clock: return ReceivedKind::Clock;
    }
    // Any other byte, the console's own commands heard back among them: ignored.
    return std::nullopt;
}

// The name belongs to the kind, not the code: CardSwipeOld and CardSwipe16 both give
// "rptCardSwipe". Where the exact code matters, Dispatched::code still holds it.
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
