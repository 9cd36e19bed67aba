// The code byte that opens every datagram: every code the console sends and every code it reads,
// named for what the message does. Nothing else in the protocol spells a code as a number.
#pragma once

#include <cstdint>
#include <type_traits>

namespace t55::protocol {

// Console to reader. Most take the machine number in bytes 1 and 2; the discovery and network
// messages name their readers otherwise.
enum class CommandCode : std::uint8_t {
    SetAdminPassword = 0x0F,       // the reader's administrator password, with a check byte
    SetStandbyTexts = 0x1E,        // the power-on and standby texts the display keeps
    WriteConfigBlock = 0x20,       // write the card's configuration block, block 0
    ReadBlocks = 0x21,             // read chosen blocks of the card in the field
    WriteBlocks = 0x22,            // write chosen page-0 blocks of the card
    ChangeCardPassword = 0x23,     // write a new card password, given the old one
    SetReadBlocks = 0x4A,          // the blocks, and the password, the reader reads every card with
    ShowTextLegacy = 0x4B,         // a four-line text, as four-line displays before 2013 take it
    ShowText = 0x5A,               // a two-line or four-line text; also the answer to area reports
    Ack = 0x69,                    // acknowledges a report: its bytes 1 to 8 echoed
    Relay = 0x78,                  // open or close relays, for a time
    Beep = 0x96,                   // sound the buzzer
    SearchReaders = 0xA5,          // every reader answers with its parameter report
    RequestGatewayParams = 0xA6,   // cross-gateway readers answer with their gateway parameters
    SetClock = 0xC3,               // set the reader's clock, with a check byte
    ReadClock = 0xD2,              // the reader answers with its clock report
    SetTargetHostRangeOld = 0xE1,  // the target host of a machine-number range, old models
    SetTargetHostRange = 0xE8,     // the same for cross-gateway models, with the host's MAC
    SetNetParamsOld = 0xF0,        // one old-model reader's network settings, by its serial
    SetNetParams = 0xF9,           // one cross-gateway reader's network settings, by its serial
};

// Reader to console: the codes the console decodes, and no other. The ...Old codes are the
// older models' forms of the reports named after them, and decode as the same kind.
enum class ReportCode : std::uint8_t {
    WriteConfigResult = 0x20,     // the result of WriteConfigBlock
    ReadBlocksResult = 0x21,      // the result of ReadBlocks, with the blocks read
    WriteBlocksResult = 0x22,     // the result of WriteBlocks
    ChangePasswordResult = 0x23,  // the result of ChangeCardPassword
    SetReadBlocksResult = 0x4A,   // the result of SetReadBlocks, with a status
    SetConfirm = 0x4B,            // the same, without a status: taken as success
    CardSwipeOld = 0xC1,          // a card swiped; a filler byte stands before the card
    KeypadOld = 0xC2,             // keys pressed at the reader
    SectorData = 0xC3,            // card sectors, a transfer spread over several datagrams
    CardAreaRead = 0xC5,          // the result of reading a card area, with its data
    CardAreaUpdate = 0xCD,        // the result of changing an area's password or data
    QueryAnswerOld = 0xCE,        // the answer to a query: the card in the field, if any
    CardLeaveOld = 0xCF,          // the card left the field
    CardSwipe = 0xD1,             // a card swiped
    Keypad = 0xD2,                // keys pressed at the reader
    CardSwipe16 = 0xD4,           // a card swiped, its number shown in its 16-bit form
    CardBlocks = 0xD5,            // blocks read from a card, with their flags
    QueryAnswer = 0xDE,           // the answer to a query
    CardLeave = 0xDF,             // the card left the field
    ReaderParams = 0xF1,          // an old model's network settings
    ReaderGatewayParams = 0xF2,   // a cross-gateway model's network settings
    Clock = 0xF8,                 // the reader's clock, the answer to ReadClock
};

// The byte a code travels as.
constexpr std::uint8_t ToByte(CommandCode code) {
    return static_cast<std::underlying_type_t<CommandCode>>(code);
}
constexpr std::uint8_t ToByte(ReportCode code) {
    return static_cast<std::underlying_type_t<ReportCode>>(code);
}

// A card command is answered under its own code: the reader echoes byte 0, and the console
// tells the result by it.
static_assert(ToByte(ReportCode::WriteConfigResult) == ToByte(CommandCode::WriteConfigBlock));
static_assert(ToByte(ReportCode::ReadBlocksResult) == ToByte(CommandCode::ReadBlocks));
static_assert(ToByte(ReportCode::WriteBlocksResult) == ToByte(CommandCode::WriteBlocks));
static_assert(ToByte(ReportCode::ChangePasswordResult) == ToByte(CommandCode::ChangeCardPassword));
static_assert(ToByte(ReportCode::SetReadBlocksResult) == ToByte(CommandCode::SetReadBlocks));

}  // namespace t55::protocol
