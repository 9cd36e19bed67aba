// A T5557, T5567 or T5577 card lying in a virtual reader's field: its memory, its password mode
// and radio divider, the reader's block-read setting, and what the reader does with the
// console's card commands (WriteConfigBlock to ChangeCardPassword) and the results it sends back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/CardCommands.h"

namespace t55::sim {

struct VirtualReader;

enum class CardType { T5557, T5567, T5577 };

inline constexpr std::size_t kPage0Blocks = 8;     // blocks 0 to 7
inline constexpr std::size_t kMaxPage1Blocks = 4;  // blocks 1 to 4 (T5557: 1 and 2)
inline constexpr std::size_t kConfigBlock = 0;
inline constexpr std::size_t kPasswordBlock = 7;

using Block = protocol::BlockValue;

// Whether bit `block` of a block mask is set.
constexpr bool HasBlock(unsigned mask, std::size_t block) {
    return (mask >> block & 1U) != 0;
}

// The card's memory. Page 1 is fixed at the factory: nothing the reader does changes it.
struct VirtualCard {
    CardType type = CardType::T5577;
    std::array<Block, kPage0Blocks> page0{};  // [0] configuration, [7] password
    // page1[n - 1] is block n; a T5557 has blocks 1 and 2 only, the others stay zero.
    std::array<Block, kMaxPage1Blocks> page1{};
    std::uint8_t locked = 0;  // bit n: page-0 block n cannot be written
    bool operator==(const VirtualCard&) const = default;
};

// 000880E8: RF/32, no password.
inline constexpr Block kDefaultConfiguration{0x00, 0x08, 0x80, 0xE8};
// Page-1 block 1 of a card made without one; block 2 is the reader's serial (see MakeCard).
inline constexpr Block kDefaultPage1Block1{0x00, 0x14, 0x80, 0x40};

std::size_t Page1BlockCount(CardType type);
// t5557, t5567, t5577.
std::string_view CardTypeName(CardType type);
// Either case.
std::optional<CardType> ParseCardType(std::string_view text);

// The configuration block, first byte first, as one 32-bit number.
std::uint32_t ConfigurationValue(const VirtualCard& card);
// Bit 4 of the configuration value (0x10 of block 0's last byte).
bool PasswordMode(const VirtualCard& card);
// Configuration bits 12 to 14 counted from the first bit sent ((value >> 18) & 7) choose RF/8,
// 16, 32, 40, 50, 64, 100 or 128; the ratio is what results and block reports carry.
std::uint8_t DividerRatio(const VirtualCard& card);
// The last two bytes of page-1 block 1, then the four of block 2.
protocol::CardNumber CardNumberOf(const VirtualCard& card);
// The card number's last four bytes as one number, first byte most significant: what the area
// and sector reports carry, so the console shows the card number's last eight digits.
std::uint32_t CardNumber32(const VirtualCard& card);

// Whether a reader sees the card at all. A T5577 whose block 0 sends no block in regular read
// mode (maximum block 0) or names a modulation the card does not define is silent: the reader
// neither reports it swiped nor acts on it. Other types are always seen.
bool IsCardSeen(const VirtualCard& card);
// Whether the card sends what an EM4100 reader decodes: a T5577 whose block 0 says Manchester at
// RF/64 with blocks 1 and 2 (no answer-on-request, no sequence terminator, no inverse data) and
// whose page-0 blocks 1 and 2 hold an EM4100 frame. Its number is the frame's 32-bit id.
std::optional<std::uint32_t> Em4100NumberOf(const VirtualCard& card);
// The number a reader reports when the card is swiped: nullopt for a card it does not see,
// Em4100NumberOf for one that sends an EM4100 frame, else CardNumber32.
std::optional<std::uint32_t> SwipeNumberOf(const VirtualCard& card);

// The items that describe a card besides its type, as NAME=VALUE (the reader definition writes
// them with "card-" in front):
//   page1=HEX     8 digits a page-1 block of the type: 16 for t5557, 32 for t5567 and t5577
//                 (default 00148040, the reader's serial, then zeros)
//   config=HEX8   block 0 (default 000880E8)
//   password=HEX8 block 7 (default 00000000)
//   data=HEX48    page-0 blocks 1 to 6 (default zeros)
//   locked=N+N... page-0 blocks that cannot be written, 0 to 7 joined by "+" (default none)
inline constexpr std::array<std::string_view, 5> kCardItemNames{"page1", "config", "password",
                                                                "data", "locked"};
using CardItem = std::pair<std::string_view, std::string_view>;

struct ParsedCard {
    std::optional<VirtualCard> card;
    std::string error;  // names the item at fault, its name written with `prefix`
};

// A card of `type` (a CardTypeName) with `items` applied over the defaults; `serial` is the
// reader's, for the default page 1. An item given twice, an unknown one or a bad value is
// refused.
ParsedCard MakeCard(std::string_view type, std::span<const CardItem> items,
                    const std::array<std::uint8_t, 4>& serial, std::string_view prefix);

// What SetReadBlocks set: the blocks a reader reads from cards and the password it reads with.
struct ReadSetting {
    bool usePassword = false;
    protocol::CardPassword password{};
    std::uint8_t page0 = 0;  // bit n: block n
    std::uint8_t page1 = 0;  // bit n: block n, 1 to 4
    bool operator==(const ReadSetting&) const = default;
};

// A card command as the reader reads it; which fields are read depends on the code and the
// options byte (other option bits are not looked at).
struct CardCommandFields {
    std::uint8_t code = 0;  // WriteConfigBlock, ReadBlocks, WriteBlocks or ChangeCardPassword
    std::optional<protocol::CardNumber> cardNumber;
    std::optional<protocol::CardPassword> password;         // all but ChangeCardPassword
    std::uint8_t page0 = 0;                                 // ReadBlocks, WriteBlocks
    std::uint8_t page1 = 0;                                 // ReadBlocks
    Block configuration{};                                  // WriteConfigBlock
    std::optional<protocol::CardPassword> initialPassword;  // WriteConfigBlock
    // WriteBlocks: one block a set bit of page0, lowest block first.
    std::vector<Block> data;
    protocol::CardPassword oldPassword{};  // ChangeCardPassword
    protocol::CardPassword newPassword{};  // ChangeCardPassword
    std::optional<std::size_t> guard;      // where the write guard lies; ReadBlocks has none
};

struct ReadCardCommand {
    // The length the layout needs as far as the bytes present tell: a datagram cut before the
    // options byte, or before WriteBlocks' page-0 mask, needs at least the shortest layout there
    // is.
    std::size_t needed = 0;
    std::optional<CardCommandFields> fields;  // once the datagram holds `needed` bytes
};

// `datagram` starts with the code of a card command and holds at least its machine number.
ReadCardCommand ReadCardCommandFields(std::span<const std::uint8_t> datagram);

// How a card command ended. Statuses: 0 done, 1 a block to write is locked (the read-back would
// differ), 2 the command carries a password and the card has its password mode off, 3 the card
// is in password mode and the command carries none, 4 for the rest: no card in the field, not
// the card the command is restricted to, or a wrong password.
enum class CardOutcome {
    Done,
    ReadBackDiffers,
    PasswordModeOff,
    NeedsPassword,
    NoCard,
    OtherCard,
    WrongPassword,
};

inline constexpr std::uint8_t kStatusOtherFailure = 4;
std::uint8_t StatusOf(CardOutcome outcome);

struct CardAnswer {
    CardOutcome outcome = CardOutcome::NoCard;
    std::vector<std::uint8_t> bytes;  // the result datagram
};

// Acts on the card in the field (nullopt: none, and so for one the reader does not see) and builds
// the result: code, the reader's
// address and machine number, status, the card's divider ratio, the byte count (6 + the data),
// the card number, and for ReadBlocks done the blocks read. No card, or not the card asked for,
// carries zeros for divider and number. Nothing is written unless the outcome is Done; then
//   WriteConfigBlock writes block 0, and block 7 with an initial password;
//   ReadBlocks reads the selected page-0 blocks then the page-1 blocks, ascending (page-1
//     blocks the type lacks are left out);
//   WriteBlocks writes the selected page-0 blocks 1 to 7 (data for block 0 is skipped);
//   ChangeCardPassword needs the card in password mode and the old password, and writes the
//     new one.
CardAnswer ActOnCard(const VirtualReader& reader, const CardCommandFields& command,
                     std::optional<VirtualCard>& card);

// The answer to SetReadBlocks, 8 bytes: code, address, machine number, status 0.
std::vector<std::uint8_t> EncodeSetReadBlocksAnswer(const VirtualReader& reader);

// SetReadBlocks' fields (the datagram holds its 14 bytes): the password flag is bit 1 of byte 3,
// and page-1 mask bits other than 1 to 4 are dropped.
ReadSetting ReadSetReadBlocks(std::span<const std::uint8_t> datagram);

}  // namespace t55::sim
