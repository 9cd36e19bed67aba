// The code byte that opens every datagram: every code the console sends and every code it reads,
// one row each, named for what the message does. Nothing else in the protocol spells a code as a
// number, and nothing else lists the codes: the enumerations, the kind names the tools print,
// the traffic log's captions and the lengths the dissection checks all come from these rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace t55::protocol {

// clang-format off
// Console to reader, one row per code:
//   ROW(constant, code, kind name, traffic log caption, fewest bytes, ends with the write guard,
//       where it names its reader's machine number)
// Most take the machine number in bytes 1 and 2 (Bytes1And2); an acknowledgement echoes the
// report's header, which has it in bytes 5 and 6 (EchoedHeader); the discovery and network
// messages name their readers otherwise (None). The fewest bytes are the command's length with
// every option left out, as the dissection checks it.
#define T55_COMMAND_ROWS(ROW)                                                                      \
    /* the reader's administrator password, with a check byte */                                   \
    ROW(SetAdminPassword, 0x0F, "set-admin-password", "设置管理员密码", 11, true, Bytes1And2)      \
    /* the power-on and standby texts the display keeps */                                         \
    ROW(SetStandbyTexts, 0x1E, "set-standby-texts", "设置开机及待机显示", 76, true, Bytes1And2)    \
    /* write the card's configuration block, block 0 */                                            \
    ROW(WriteConfigBlock, 0x20, "write-config-block", "写配置块", 12, true, Bytes1And2)            \
    /* read chosen blocks of the card in the field */                                              \
    ROW(ReadBlocks, 0x21, "read-blocks", "读卡块", 6, false, Bytes1And2)                           \
    /* write chosen page-0 blocks of the card */                                                   \
    ROW(WriteBlocks, 0x22, "write-blocks", "写卡块", 10, true, Bytes1And2)                         \
    /* write a new card password, given the old one */                                             \
    ROW(ChangeCardPassword, 0x23, "change-card-password", "改卡密码", 16, true, Bytes1And2)        \
    /* the blocks, and the password, the reader reads every card with */                           \
    ROW(SetReadBlocks, 0x4A, "set-read-blocks", "设置读卡块", 14, true, Bytes1And2)                \
    /* a four-line text, as four-line displays before 2013 take it */                              \
    ROW(ShowTextLegacy, 0x4B, "show-text-legacy", "显示文字", 77, false, Bytes1And2)               \
    /* a two-line or four-line text, told by its length; also the answer to area reports */        \
    ROW(ShowText, 0x5A, "show-text", "显示文字", 39, false, Bytes1And2)                            \
    /* acknowledges a report: its bytes 1 to 8 echoed */                                           \
    ROW(Ack, 0x69, "ack", "应答", 9, false, EchoedHeader)                                          \
    /* open or close relays, for a time */                                                         \
    ROW(Relay, 0x78, "relay", "继电器", 6, false, Bytes1And2)                                      \
    /* sound the buzzer */                                                                         \
    ROW(Beep, 0x96, "beep", "蜂鸣", 4, false, Bytes1And2)                                          \
    /* every reader answers with its parameter report */                                           \
    ROW(SearchReaders, 0xA5, "search-readers", "搜索读卡器", 1, false, None)                       \
    /* cross-gateway readers answer with their gateway parameters */                               \
    ROW(RequestGatewayParams, 0xA6, "request-gateway-params", "读网关参数", 1, false, None)        \
    /* set the reader's clock, with a check byte */                                                \
    ROW(SetClock, 0xC3, "set-clock", "设置时钟", 14, true, Bytes1And2)                             \
    /* the reader answers with its clock report */                                                 \
    ROW(ReadClock, 0xD2, "read-clock", "读时钟", 3, false, Bytes1And2)                             \
    /* the target host of a machine-number range, old models */                                    \
    ROW(SetTargetHostRangeOld, 0xE1, "set-target-host-range-old", "设置目标主机", 13, false, None) \
    /* the same for cross-gateway models, with the host's MAC */                                   \
    ROW(SetTargetHostRange, 0xE8, "set-target-host-range", "设置目标主机", 24, true, None)         \
    /* one old-model reader's network settings, by its serial */                                   \
    ROW(SetNetParamsOld, 0xF0, "set-net-params-old", "设置网络参数", 20, false, None)              \
    /* one cross-gateway reader's network settings, by its serial */                               \
    ROW(SetNetParams, 0xF9, "set-net-params", "设置网络参数", 42, true, None)

// Where a command names the machine number of the reader it is for.
enum class MachineField : std::uint8_t { Bytes1And2, EchoedHeader, None };

// Every kind of datagram the console decodes: the decoder a report code runs. Codes that share a
// kind decode alike.
enum class ReceivedKind : std::uint8_t {
    ReaderParams,
    ReaderGatewayParams,
    CardSwipe,
    Keypad,
    QueryAnswer,
    CardLeave,
    SectorData,
    CardAreaRead,
    CardAreaUpdate,
    CardBlocks,
    WriteConfigResult,
    ReadBlocksResult,
    WriteBlocksResult,
    ChangePasswordResult,
    SetReadBlocksResult,
    SetConfirm,
    Clock,
};

// Reader to console, one row per code the console decodes, and no other:
//   ROW(constant, code, kind name, decoder, fewest bytes)
// The ...Old codes are the older models' forms of the reports named after them. The fewest bytes
// are the report's length with every count zero, as the dissection checks it.
#define T55_REPORT_ROWS(ROW)                                                                       \
    /* the result of WriteConfigBlock */                                                           \
    ROW(WriteConfigResult, 0x20, "write-config-result", WriteConfigResult, 16)                     \
    /* the result of ReadBlocks, with the blocks read */                                           \
    ROW(ReadBlocksResult, 0x21, "read-blocks-result", ReadBlocksResult, 16)                        \
    /* the result of WriteBlocks */                                                                \
    ROW(WriteBlocksResult, 0x22, "write-blocks-result", WriteBlocksResult, 16)                     \
    /* the result of ChangeCardPassword */                                                         \
    ROW(ChangePasswordResult, 0x23, "change-password-result", ChangePasswordResult, 16)            \
    /* the result of SetReadBlocks, with a status */                                               \
    ROW(SetReadBlocksResult, 0x4A, "set-read-blocks-result", SetReadBlocksResult, 8)               \
    /* the same, without a status: taken as success */                                             \
    ROW(SetConfirm, 0x4B, "set-confirm", SetConfirm, 1)                                            \
    /* a card swiped; a filler byte stands before the card */                                      \
    ROW(CardSwipeOld, 0xC1, "card-swipe-old", CardSwipe, 14)                                       \
    /* keys pressed at the reader */                                                               \
    ROW(KeypadOld, 0xC2, "keypad-old", Keypad, 10)                                                 \
    /* card sectors, a transfer spread over several datagrams */                                   \
    ROW(SectorData, 0xC3, "sector-data", SectorData, 16)                                           \
    /* the result of reading a card area, with its data */                                         \
    ROW(CardAreaRead, 0xC5, "card-area-read", CardAreaRead, 62)                                    \
    /* the result of changing an area's password or data */                                        \
    ROW(CardAreaUpdate, 0xCD, "card-area-update", CardAreaUpdate, 2)                               \
    /* the answer to a query: the card in the field, if any */                                     \
    ROW(QueryAnswerOld, 0xCE, "query-answer-old", QueryAnswer, 10)                                 \
    /* the card left the field */                                                                  \
    ROW(CardLeaveOld, 0xCF, "card-leave-old", CardLeave, 11)                                       \
    /* a card swiped */                                                                            \
    ROW(CardSwipe, 0xD1, "card-swipe", CardSwipe, 13)                                              \
    /* keys pressed at the reader */                                                               \
    ROW(Keypad, 0xD2, "keypad", Keypad, 10)                                                        \
    /* a card swiped, its number shown in its 16-bit form */                                       \
    ROW(CardSwipe16, 0xD4, "card-swipe-16", CardSwipe, 13)                                         \
    /* blocks read from a card, with their flags */                                                \
    ROW(CardBlocks, 0xD5, "card-blocks", CardBlocks, 18)                                           \
    /* the answer to a query */                                                                    \
    ROW(QueryAnswer, 0xDE, "query-answer", QueryAnswer, 10)                                        \
    /* the card left the field */                                                                  \
    ROW(CardLeave, 0xDF, "card-leave", CardLeave, 11)                                              \
    /* an old model's network settings */                                                          \
    ROW(ReaderParams, 0xF1, "reader-params", ReaderParams, 19)                                     \
    /* a cross-gateway model's network settings */                                                 \
    ROW(ReaderGatewayParams, 0xF2, "reader-gateway-params", ReaderGatewayParams, 39)               \
    /* the reader's clock, the answer to ReadClock */                                              \
    ROW(Clock, 0xF8, "clock", Clock, 16)

// clang-format on

#define T55_CODE_CONSTANT(name, code, ...) name = code,
enum class CommandCode : std::uint8_t { T55_COMMAND_ROWS(T55_CODE_CONSTANT) };
enum class ReportCode : std::uint8_t { T55_REPORT_ROWS(T55_CODE_CONSTANT) };
#undef T55_CODE_CONSTANT

// The byte a code travels as.
constexpr std::uint8_t ToByte(CommandCode code) {
    return static_cast<std::underlying_type_t<CommandCode>>(code);
}
constexpr std::uint8_t ToByte(ReportCode code) {
    return static_cast<std::underlying_type_t<ReportCode>>(code);
}

struct CommandRow {
    CommandCode code;
    std::string_view kind;     // the name the tools print: "beep", "show-text", ...
    std::string_view caption;  // the traffic log's words for it: "蜂鸣", ...
    std::size_t fewestBytes;   // with every option left out
    bool writeGuard;           // ends with the site's write guard
    MachineField machine;      // where it names its reader's machine number
};

struct ReportRow {
    ReportCode code;
    std::string_view kind;  // "card-swipe", "card-swipe-old", ...
    ReceivedKind decoder;
    std::size_t fewestBytes;  // with every count zero
};

#define T55_COMMAND_ROW(name, code, kind, caption, fewest, guard, machine)                         \
    CommandRow{CommandCode::name, kind, caption, fewest, guard, MachineField::machine},
inline constexpr CommandRow kCommandRows[] = {T55_COMMAND_ROWS(T55_COMMAND_ROW)};
#undef T55_COMMAND_ROW

#define T55_REPORT_ROW(name, code, kind, decoder, fewest)                                          \
    ReportRow{ReportCode::name, kind, ReceivedKind::decoder, fewest},
inline constexpr ReportRow kReportRows[] = {T55_REPORT_ROWS(T55_REPORT_ROW)};
#undef T55_REPORT_ROW

namespace detail {

// The row of each byte, by position in its table; kNoRow for a byte of no row.
inline constexpr std::uint8_t kNoRow = 0xFF;
template <typename Row, std::size_t N>
constexpr std::array<std::uint8_t, 256> RowIndex(const Row (&rows)[N]) {
    static_assert(N < kNoRow);
    std::array<std::uint8_t, 256> index{};
    index.fill(kNoRow);
    for (std::size_t i = 0; i < N; ++i) {
        index[ToByte(rows[i].code)] = static_cast<std::uint8_t>(i);
    }
    return index;
}
// Whether every code of a table has one row only.
template <typename Row, std::size_t N>
constexpr bool EachCodeOnce(const Row (&rows)[N]) {
    const auto index = RowIndex(rows);
    for (std::size_t i = 0; i < N; ++i) {
        if (index[ToByte(rows[i].code)] != i) {
            return false;
        }
    }
    return true;
}
static_assert(EachCodeOnce(kCommandRows), "a command code has two rows");
static_assert(EachCodeOnce(kReportRows), "a report code has two rows");
inline constexpr auto kCommandIndex = RowIndex(kCommandRows);
inline constexpr auto kReportIndex = RowIndex(kReportRows);

}  // namespace detail

// The row of a code byte, or nullptr for a byte the console never sends (never decodes).
constexpr const CommandRow* CommandRowOf(std::uint8_t code) {
    const std::uint8_t at = detail::kCommandIndex[code];
    return at == detail::kNoRow ? nullptr : &kCommandRows[at];
}
constexpr const ReportRow* ReportRowOf(std::uint8_t code) {
    const std::uint8_t at = detail::kReportIndex[code];
    return at == detail::kNoRow ? nullptr : &kReportRows[at];
}
constexpr const CommandRow& RowOf(CommandCode code) {
    return *CommandRowOf(ToByte(code));
}
constexpr const ReportRow& RowOf(ReportCode code) {
    return *ReportRowOf(ToByte(code));
}

// The kind names the tools print for a datagram's code byte: "empty" without a code, "unknown"
// for a code of no row.
constexpr std::string_view CommandKindName(std::optional<std::uint8_t> code) {
    if (!code) {
        return "empty";
    }
    const CommandRow* row = CommandRowOf(*code);
    return row != nullptr ? row->kind : "unknown";
}
constexpr std::string_view ReportKindName(std::optional<std::uint8_t> code) {
    if (!code) {
        return "empty";
    }
    const ReportRow* row = ReportRowOf(*code);
    return row != nullptr ? row->kind : "unknown";
}

// A card command is answered under its own code: the reader echoes byte 0, and the console
// tells the result by it.
static_assert(ToByte(ReportCode::WriteConfigResult) == ToByte(CommandCode::WriteConfigBlock));
static_assert(ToByte(ReportCode::ReadBlocksResult) == ToByte(CommandCode::ReadBlocks));
static_assert(ToByte(ReportCode::WriteBlocksResult) == ToByte(CommandCode::WriteBlocks));
static_assert(ToByte(ReportCode::ChangePasswordResult) == ToByte(CommandCode::ChangeCardPassword));
static_assert(ToByte(ReportCode::SetReadBlocksResult) == ToByte(CommandCode::SetReadBlocks));

}  // namespace t55::protocol
