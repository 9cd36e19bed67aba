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

// The card panel as the operator left it (GroupBox2), apart from the addressing line.
struct CardPanelTexts {
    bool withPassword = false;                // CheckBox3: read, write and configure with Edit16
    std::string password;                     // Edit16
    bool onlyCard = false;                    // CheckBox17: only the card numbered in Edit1
    std::string cardNumber = "000000000000";  // Edit1
    std::string oldPassword;                  // Edit14
    std::string newPassword;                  // Edit15
    std::array<bool, 8> page0{};              // CheckBox4 to CheckBox11: page-0 blocks 0 to 7
    std::array<bool, 4> page1{};              // CheckBox12 to CheckBox15: page-1 blocks 1 to 4
    std::string data;                         // Memo1: hexadecimal block data
    std::string configuration = "000880E8";   // Edit17
    bool withInitialPassword = false;         // CheckBox16
    std::string initialPassword;              // Edit18
    bool operator==(const CardPanelTexts&) const = default;
};

// The block dialog BlockChoiceDialog as the operator left it.
struct BlockChoiceTexts {
    bool usePassword = false;     // CheckBox13: the reader reads with the password
    std::string password;         // Edit1
    std::array<bool, 8> page0{};  // CheckBox1 to CheckBox8: page-0 blocks 0 to 7
    std::array<bool, 4> page1{};  // CheckBox9 to CheckBox12: page-1 blocks 1 to 4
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

// The card-number filter: with CheckBox17 ticked, Edit1 must hold at least 12 characters.
CheckResult CheckCardNumberFilter(const CardPanelTexts& panel);
// The password of reading and writing: with CheckBox3 ticked, Edit16 must hold at least 8.
CheckResult CheckPasswordFilter(const CardPanelTexts& panel);

// The first steps of the read, write and configuration buttons: the machine number converts
// (ConversionError otherwise), then the card-number filter, then the password filter.
CheckResult CheckCardTarget(std::string_view machine, const CardPanelTexts& panel);

// Button27 (read blocks): the machine number converts, the card number, the password, then a
// block of either page must be ticked.
CheckResult CheckReadBlocksCommand(std::string_view machine, const CardPanelTexts& panel);
// Button28 (write blocks), on the panel after block 0 was unticked: the machine number converts,
// the card number, the password, a writable block, then Memo1 must hold 8 characters a block.
CheckResult CheckWriteBlocksCommand(std::string_view machine, const CardPanelTexts& panel);
// Button16 (configuration block): the machine number converts, the card number, the password,
// Edit17 converts, then with CheckBox16 ticked Edit18's first byte must be even.
CheckResult CheckWriteConfigCommand(std::string_view machine, const CardPanelTexts& panel);
// Button26 (card password): Edit14 and Edit15 hold 8 characters each, Edit15's first byte is
// even, the machine number converts, then the card number. CheckBox3 and Edit16 play no part.
CheckResult CheckChangeCardPasswordCommand(std::string_view machine, const CardPanelTexts& panel);
// BlockChoiceDialog's Button2: with CheckBox13 ticked Edit1 holds 8 characters; then, ticked or not, the
// first byte of Edit1 converts and is even.
CheckResult CheckBlockChoice(const BlockChoiceTexts& choice);

}  // namespace t55::core
