// The card panel's texts and the checks its buttons and the block dialog run before a card
// command goes out: lengths of card numbers and passwords, the odd-first-byte advice, the block
// selections and the length of the data to write.
//
// Like the other check sequences these are pure: they take the texts as typed (UTF-8) and return
// the first failure. A text the sequence converts on its way (the machine number, a hexadecimal
// field) and that holds no valid number throws ConversionError at its step, so the general error
// display reports it and nothing is sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Validation.h"

namespace t55::core {

// The bytes of a hexadecimal text, `count` of them: byte k is the hexadecimal value of characters
// 2k + 1 and 2k + 2 (counted from 1), a lone first character of a pair is that digit's value, and
// characters beyond 2 * count are ignored. A pair with no character at all, or a character that
// is no hexadecimal digit, throws ConversionError.
std::vector<std::uint8_t> HexPairsToBytes(std::string_view text, std::size_t count);

// The first byte of a hexadecimal text as HexPairsToBytes reads it.
std::uint8_t FirstHexByte(std::string_view text);

// The advice shown for a password to be stored, or read with, whose first byte is odd: the text
// as typed, then the proposal: the first byte with its lowest bit cleared, as two upper-case
// digits, in place of the first two characters (so "5B3C9E71" proposes "5A3C9E71", and a lone
// "1" proposes "00"). The text itself is not changed.
std::string OddFirstByteAdvice(std::string_view typed);

// How many characters a text holds (a byte that starts no UTF-8 character counts as one).
std::size_t CharacterCount(std::string_view text);

// The card panel as the operator left it, apart from the addressing line.
struct CardPanelTexts {
    bool withPassword = false;                // read, write and configure with `password`
    std::string password;                     // Field::CardPassword
    bool onlyCard = false;                    // act only on the card numbered `cardNumber`
    std::string cardNumber = "000000000000";  // Field::CardNumber
    std::string oldPassword;                  // Field::OldCardPassword
    std::string newPassword;                  // Field::NewCardPassword
    std::array<bool, 8> page0{};              // the ticked page-0 blocks 0 to 7
    std::array<bool, 4> page1{};              // the ticked page-1 blocks 1 to 4
    std::string data;                         // Field::BlockData: hexadecimal block data
    std::string configuration = "000880E8";   // Field::ConfigBlock
    bool withInitialPassword = false;         // store `initialPassword` with the configuration
    std::string initialPassword;              // Field::InitialCardPassword
    bool operator==(const CardPanelTexts&) const = default;
};

// The block-selection dialog as the operator left it.
struct BlockChoiceTexts {
    bool usePassword = false;     // the reader reads with the password
    std::string password;         // Field::BlockChoicePassword
    std::array<bool, 8> page0{};  // the ticked page-0 blocks 0 to 7
    std::array<bool, 4> page1{};  // the ticked page-1 blocks 1 to 4
    bool operator==(const BlockChoiceTexts&) const = default;
};

inline constexpr std::string_view kCardNumberTooShortMessage = "卡号长度不足";
inline constexpr std::string_view kOldPasswordTooShortMessage = "旧密码长度不足";
inline constexpr std::string_view kNewPasswordTooShortMessage = "新密码长度不足";
inline constexpr std::string_view kNoBlockToReadMessage = "请选择需要读出的块!";
inline constexpr std::string_view kNoBlockToWriteMessage = "请选择需要写入的块!";
inline constexpr std::string_view kDataTooShortMessage = "数据长度不足，请补足数据!";
inline constexpr std::string_view kBlockPasswordTooShortMessage = "密码长度不足8位";

inline constexpr std::size_t kCardNumberDigits = 12;
inline constexpr std::size_t kPasswordDigits = 8;
inline constexpr std::size_t kBlockBytes = 4;

// Bit n set for each ticked box n (page 0: blocks 0 to 7).
std::uint8_t Page0Mask(const std::array<bool, 8>& blocks);
// Bit n set for each ticked box of block n (page 1: blocks 1 to 4; bit 0 stays clear).
std::uint8_t Page1Mask(const std::array<bool, 4>& blocks);

// The page-0 blocks a block write may carry: never block 0 (the configuration block), block 7
// (the password block) only when the write carries no password.
std::uint8_t WritableBlocks(std::uint8_t page0Mask, bool withPassword);
// How many bits of a mask are set.
std::size_t BlockCount(std::uint8_t mask);

// The card-number filter: with only one card to act on, its number must hold at least 12
// characters.
CheckResult CheckCardNumberFilter(const CardPanelTexts& panel);
// The password of reading and writing: when it is used, it must hold at least 8 characters.
CheckResult CheckPasswordFilter(const CardPanelTexts& panel);

// The blocks a card command names: bit n of `page0` for page-0 block n (0 to 7), bit n of
// `page1` for page-1 block n (1 to 4; bit 0 stays clear), as the commands carry them.
struct BlockList {
    std::uint8_t page0 = 0;
    std::uint8_t page1 = 0;
    // The ticked boxes: page 0's blocks 0 to 7, page 1's blocks 1 to 4.
    static BlockList Ticked(const std::array<bool, 8>& page0, const std::array<bool, 4>& page1);
    bool Empty() const { return page0 == 0 && page1 == 0; }
    // The page-0 blocks a block write carries (WritableBlocks); no page-1 block.
    BlockList Writable(bool withPassword) const;
    // How many blocks of either page.
    std::size_t Count() const { return BlockCount(page0) + BlockCount(page1); }
    bool operator==(const BlockList&) const = default;
};

using CardNumberBytes = std::array<std::uint8_t, kCardNumberDigits / 2>;
using CardPasswordBytes = std::array<std::uint8_t, kPasswordDigits / 2>;
using BlockBytes = std::array<std::uint8_t, kBlockBytes>;

// What the card buttons' checks let through, each text read as HexPairsToBytes reads it: the
// machine number as its bytes carry it (MachineNumberOf), the card number when only that card is
// acted on, the password when the command works with it.
struct CardTarget {
    std::uint16_t machine = 0;
    std::optional<CardNumberBytes> cardNumber;
    std::optional<CardPasswordBytes> password;
    bool operator==(const CardTarget&) const = default;
};
struct ReadBlocksValues {
    CardTarget target;
    BlockList blocks;
    bool operator==(const ReadBlocksValues&) const = default;
};
struct WriteBlocksValues {
    CardTarget target;
    BlockList blocks;                // the writable blocks only
    std::vector<std::uint8_t> data;  // 4 bytes a block, lowest block first
    bool operator==(const WriteBlocksValues&) const = default;
};
struct WriteConfigValues {
    CardTarget target;
    BlockBytes configuration{};
    std::optional<CardPasswordBytes> initialPassword;
    bool operator==(const WriteConfigValues&) const = default;
};
struct ChangeCardPasswordValues {
    CardTarget target;  // never with the password of reading and writing
    CardPasswordBytes oldPassword{};
    CardPasswordBytes newPassword{};
    bool operator==(const ChangeCardPasswordValues&) const = default;
};
struct BlockChoiceValues {
    bool usePassword = false;
    CardPasswordBytes password{};  // sent also when not used
    BlockList blocks;
    bool operator==(const BlockChoiceValues&) const = default;
};

// The first steps of the read, write and configuration buttons: the machine number converts
// (ConversionError otherwise), then the card-number filter, then the password filter.
CheckResult CheckCardTarget(std::string_view machine, const CardPanelTexts& panel);

// Reading blocks: the machine number converts, the card number, the password, then a block of
// either page must be ticked.
CheckResult CheckReadBlocksCommand(std::string_view machine, const CardPanelTexts& panel);
// Writing blocks, on the panel after block 0 was unticked: the machine number converts, the card
// number, the password, a writable block, then the block data must hold 8 characters a block.
CheckResult CheckWriteBlocksCommand(std::string_view machine, const CardPanelTexts& panel);
// Writing the configuration block: the machine number converts, the card number, the password,
// the configuration converts, then with an initial password its first byte must be even.
CheckResult CheckWriteConfigCommand(std::string_view machine, const CardPanelTexts& panel);
// Changing the card password: the old and the new password hold 8 characters each, the new
// one's first byte is even, the machine number converts, then the card number. The password of
// reading and writing plays no part.
CheckResult CheckChangeCardPasswordCommand(std::string_view machine, const CardPanelTexts& panel);
// The block-selection dialog's OK: with the password used it holds 8 characters; then, used or
// not, its first byte converts and is even.
CheckResult CheckBlockChoice(const BlockChoiceTexts& choice);

// Each command's checks above, then the values they let through. A text is read once the checks
// have all passed, in the order machine number, card number, password, then the command's own
// texts, and throws ConversionError if it holds no valid number.
Checked<ReadBlocksValues> ReadReadBlocksCommand(std::string_view machine,
                                                const CardPanelTexts& panel);
Checked<WriteBlocksValues> ReadWriteBlocksCommand(std::string_view machine,
                                                  const CardPanelTexts& panel);
Checked<WriteConfigValues> ReadWriteConfigCommand(std::string_view machine,
                                                  const CardPanelTexts& panel);
Checked<ChangeCardPasswordValues> ReadChangeCardPasswordCommand(std::string_view machine,
                                                                const CardPanelTexts& panel);
// The values of the block-selection dialog once CheckBlockChoice passed; the set-read-blocks
// command reads them after its own checks of the addressing line.
BlockChoiceValues BlockChoiceValuesOf(const BlockChoiceTexts& choice);

}  // namespace t55::core
