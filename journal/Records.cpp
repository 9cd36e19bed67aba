// Names, the acknowledged codes and the facts of a report, from the protocol's own tables.
#include "journal/Records.h"

#include <algorithm>

#include "core/HexText.h"
#include "protocol/CardData.h"
#include "protocol/CardReports.h"
#include "protocol/Codes.h"
#include "protocol/CommandText.h"
#include "protocol/Conventions.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::journal {

using protocol::CommandCode;
using protocol::ReportCode;

std::string_view DirectionName(Direction direction) {
    switch (direction) {
        case Direction::Received: return "received";
        case Direction::Sent: return "sent";
    }
    return "received";
}

std::string_view FateName(Fate fate) {
    switch (fate) {
        case Fate::Handled: return "handled";
        case Fate::Abandoned: return "abandoned";
        case Fate::DroppedOwnEcho: return "dropped-own-echo";
        case Fate::DroppedOversize: return "dropped-oversize";
        case Fate::Sent: return "sent";
        case Fate::ReplyRefusedAddress: return "refused-address";
        case Fate::ReplyDroppedFullQueue: return "dropped-full-queue";
        case Fate::ReplyDroppedUnresolved: return "dropped-unresolved";
        case Fate::SendFailed: return "failed";
    }
    return "handled";
}

namespace {

// The report codes, as the console decodes them; nullopt for any other byte.
std::optional<ReportCode> KnownReportCode(std::uint8_t code) {
    const protocol::ReportRow* row = protocol::ReportRowOf(code);
    return row != nullptr ? std::optional<ReportCode>(row->code) : std::nullopt;
}

// What a datagram holds from `offset` on, when it holds `width` bytes there.
std::optional<std::span<const std::uint8_t>> Field(std::span<const std::uint8_t> datagram,
                                                   std::size_t offset, std::size_t width) {
    if (offset > datagram.size() || width > datagram.size() - offset) {
        return std::nullopt;
    }
    return datagram.subspan(offset, width);
}

// The card-number field's text of four card bytes, low byte first.
std::optional<std::string> CardOf(std::span<const std::uint8_t> datagram, std::size_t offset) {
    const auto bytes = Field(datagram, offset, 4);
    if (!bytes) {
        return std::nullopt;
    }
    protocol::CardBuffer card{};
    std::copy(bytes->begin(), bytes->end(), card.begin());
    return protocol::CardHexText(card);
}

}  // namespace

std::string_view ReportKindName(std::optional<std::uint8_t> code) {
    return protocol::ReportKindName(code);
}

std::string_view CommandKindName(std::optional<std::uint8_t> code) {
    return protocol::CommandKindName(code);
}

bool IsAcknowledgedReport(std::uint8_t code) {
    const auto known = KnownReportCode(code);
    if (!known) {
        return false;
    }
    switch (*known) {
        case ReportCode::CardSwipeOld:
        case ReportCode::CardSwipe:
        case ReportCode::CardSwipe16:
        case ReportCode::KeypadOld:
        case ReportCode::Keypad:
        case ReportCode::CardLeaveOld:
        case ReportCode::CardLeave:
        case ReportCode::CardBlocks:
        case ReportCode::Clock: return true;
        case ReportCode::WriteConfigResult:
        case ReportCode::ReadBlocksResult:
        case ReportCode::WriteBlocksResult:
        case ReportCode::ChangePasswordResult:
        case ReportCode::SetReadBlocksResult:
        case ReportCode::SetConfirm:
        case ReportCode::SectorData:
        case ReportCode::CardAreaRead:
        case ReportCode::CardAreaUpdate:
        case ReportCode::QueryAnswerOld:
        case ReportCode::QueryAnswer:
        case ReportCode::ReaderParams:
        case ReportCode::ReaderGatewayParams: return false;
    }
    return false;
}

bool CarriesSecret(std::uint8_t code) {
    const auto known = protocol::CommandCodeOf(code);
    if (!known) {
        return true;
    }
    switch (*known) {
        case CommandCode::SetAdminPassword:           // the password and the write guard
        case CommandCode::SetStandbyTexts:            // the write guard
        case CommandCode::WriteConfigBlock:           // a card password and the write guard
        case CommandCode::ReadBlocks:                 // a card password
        case CommandCode::WriteBlocks:                // a card password and the write guard
        case CommandCode::ChangeCardPassword:         // card passwords and the write guard
        case CommandCode::SetReadBlocks:              // a card password and the write guard
        case CommandCode::SetClock:                   // the write guard
        case CommandCode::SetTargetHostRange:         // the write guard
        case CommandCode::SetNetParams: return true;  // the write guard
        case CommandCode::ShowTextLegacy:
        case CommandCode::ShowText:
        case CommandCode::Ack:
        case CommandCode::Relay:
        case CommandCode::Beep:
        case CommandCode::SearchReaders:
        case CommandCode::RequestGatewayParams:
        case CommandCode::ReadClock:
        case CommandCode::SetTargetHostRangeOld:
        case CommandCode::SetNetParamsOld: return false;
    }
    return true;
}

std::optional<ReportFacts> ReportFactsOf(std::span<const std::uint8_t> datagram) {
    if (datagram.empty() || !IsAcknowledgedReport(datagram[0])) {
        return std::nullopt;
    }
    // The header as the acknowledgement echoes it: read from the zero-filled receive buffer.
    const protocol::ReceiveBuffer buffer(datagram);
    const protocol::ReportHeader header = protocol::ReadReportHeader(buffer);
    ReportFacts facts;
    facts.reader = header.replyAddress;
    facts.machine = header.machineNo;
    facts.sequence = header.sequence;
    facts.kind = ReportKindName(datagram[0]);
    namespace card_report = protocol::card_report;
    switch (static_cast<ReportCode>(datagram[0])) {
        case ReportCode::CardSwipeOld:
            facts.card = CardOf(datagram, card_report::kSwipeCardOld);
            break;
        case ReportCode::CardSwipe:
        case ReportCode::CardSwipe16: facts.card = CardOf(datagram, card_report::kSwipeCard); break;
        case ReportCode::KeypadOld:
        case ReportCode::Keypad:
            if (const auto count = Field(datagram, card_report::kKeyCount, 1)) {
                if (const auto keys = Field(datagram, card_report::kKeys, (*count)[0])) {
                    facts.keys = protocol::KeysText(*keys);
                }
            }
            break;
        case ReportCode::CardLeaveOld:
        case ReportCode::CardLeave:
            // Fewer than four card bytes leave the shown number to earlier cards: none here.
            if (const auto count = Field(datagram, card_report::kCardByteCount, 1);
                count && (*count)[0] >= 4) {
                facts.card = CardOf(datagram, card_report::kCardBytes);
            }
            break;
        case ReportCode::CardBlocks:
            if (const auto card = Field(datagram, protocol::cardBlocks::kCard, 6)) {
                facts.card = core::BytesToHex(*card, core::HexCase::Upper);
            }
            break;
        case ReportCode::Clock:
        case ReportCode::WriteConfigResult:
        case ReportCode::ReadBlocksResult:
        case ReportCode::WriteBlocksResult:
        case ReportCode::ChangePasswordResult:
        case ReportCode::SetReadBlocksResult:
        case ReportCode::SetConfirm:
        case ReportCode::SectorData:
        case ReportCode::CardAreaRead:
        case ReportCode::CardAreaUpdate:
        case ReportCode::QueryAnswerOld:
        case ReportCode::QueryAnswer:
        case ReportCode::ReaderParams:
        case ReportCode::ReaderGatewayParams: break;
    }
    return facts;
}

bool MakesEvent(const DatagramRecord& record) {
    return record.direction == Direction::Received && record.fate == Fate::Handled &&
           !record.bytes.empty() && IsAcknowledgedReport(record.bytes[0]);
}

}  // namespace t55::journal
