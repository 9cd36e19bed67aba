// The card panel's and the block dialog's checks.
#include "core/CardChecks.h"

#include <algorithm>
#include <bit>

#include "core/HexText.h"
#include "core/Utf8Text.h"

namespace t55::core {

namespace {

// The message is copied into the failure's own string, so a temporary such as the text
// OddFirstByteAdvice returns may be passed in.
CheckFailure Focus(std::string_view message, Field field) {
    return CheckFailure{std::string(message), field, FieldAction::Focus};
}

// The length is in characters, not bytes, so a wide character counts once. Longer texts pass,
// since each check only sets a minimum.
bool Shorter(std::string_view text, std::size_t characters) {
    return CharacterCount(text) < characters;
}

}  // namespace

std::vector<std::uint8_t> HexPairsToBytes(std::string_view text, std::size_t count) {
    // Splitting by character first keeps a wide character whole, so the pairs stay aligned with
    // what the operator sees.
    const std::vector<std::string_view> characters = Utf8Characters(text);
    std::vector<std::uint8_t> bytes(count);
    for (std::size_t k = 0; k < count; ++k) {
        std::string pair;
        // The second bound stops at the end of the text: "5B3" with a count of 2 gives the pairs
        // "5B" and "3", thus 0x5B and 0x03. With a count of 3 the last pair stays empty and throws
        // below.
        for (std::size_t i = 2 * k; i < 2 * k + 2 && i < characters.size(); ++i) {
            pair += characters[i];
        }
        // A lone digit is its own value; "$" alone, a third byte of a wide character or any
        // other non-digit is the failure the general error display reports.
        if (pair.empty() || pair.size() > 2 || !IsHexNumber(pair)) {
            throw ConversionError("$" + pair);
        }
        bytes[k] = static_cast<std::uint8_t>(ValueOfHexText(pair));
    }
    return bytes;
}

std::uint8_t FirstHexByte(std::string_view text) {
    // Index 0 exists whenever the call returns, because an empty text throws instead of giving an
    // empty vector.
    return HexPairsToBytes(text, 1)[0];
}

std::size_t CharacterCount(std::string_view text) {
    return Utf8Characters(text).size();
}

std::string OddFirstByteAdvice(std::string_view typed) {
    const std::vector<std::string_view> characters = Utf8Characters(typed);
    std::string proposal;
    // This conversion can throw as well. The checks here call the function only after FirstHexByte
    // has accepted the same text.
    AppendHexByte(proposal, static_cast<std::uint8_t>(FirstHexByte(typed) & 0xFEU), HexCase::Upper);
    // The first byte's digits are replaced, the rest stays: for the eight digits of a password
    // these are its last six characters.
    for (std::size_t i = 2; i < characters.size(); ++i) {
        proposal += characters[i];
    }
    std::string advice =
        "由于T55系列卡片设计的缺陷，为了防止卡片在刷卡中配置值被篡改后不能恢复，建议密码的左边第"
        "一个字节只能为双数，则";
    advice += typed;
    advice += "改为";
    advice += proposal;
    return advice;
}

std::uint8_t Page0Mask(const std::array<bool, 8>& blocks) {
    std::uint8_t mask = 0;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        if (blocks[n]) {
            // Ticks on blocks 0 and 3 give 0x01 | 0x08 = 0x09.
            mask = static_cast<std::uint8_t>(mask | 1U << n);
        }
    }
    return mask;
}

std::uint8_t Page1Mask(const std::array<bool, 4>& blocks) {
    std::uint8_t mask = 0;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        if (blocks[n]) {
            // Index 0 stands for block 1, hence the shift by n + 1: ticks on blocks 1 and 4 give
            // 0x02 | 0x10 = 0x12.
            mask = static_cast<std::uint8_t>(mask | 1U << (n + 1));
        }
    }
    return mask;
}

std::uint8_t WritableBlocks(std::uint8_t page0Mask, bool withPassword) {
    // 0xFE clears bit 0, and 0x7E clears bit 7 too. A mask of 0x81 thus becomes 0x80 without a
    // password and 0 with one.
    const unsigned writable = withPassword ? 0x7EU : 0xFEU;
    return static_cast<std::uint8_t>(page0Mask & writable);
}

std::size_t BlockCount(std::uint8_t mask) {
    return static_cast<std::size_t>(std::popcount(mask));
}

CheckResult CheckCardNumberFilter(const CardPanelTexts& panel) {
    // With the box unticked the number is not looked at, so a short or empty one passes.
    if (panel.onlyCard && Shorter(panel.cardNumber, kCardNumberDigits)) {
        return Focus(kCardNumberTooShortMessage, Field::CardNumber);
    }
    return std::nullopt;
}

CheckResult CheckPasswordFilter(const CardPanelTexts& panel) {
    if (panel.withPassword && Shorter(panel.password, kPasswordDigits)) {
        return Focus(kOldPasswordTooShortMessage, Field::CardPassword);
    }
    return std::nullopt;
}

// What the read, write and configuration buttons check first: the machine number converts, then
// the card number and the password of the panel.
CheckResult CheckCardTarget(std::string_view machine, const CardPanelTexts& panel) {
    MachineNumberOf(machine);
    if (auto failure = CheckCardNumberFilter(panel)) {
        return failure;
    }
    return CheckPasswordFilter(panel);
}

CheckResult CheckReadBlocksCommand(std::string_view machine, const CardPanelTexts& panel) {
    if (auto failure = CheckCardTarget(machine, panel)) {
        return failure;
    }
    // A tick on either page is enough here, whereas the write check counts page 0 alone.
    if (Page0Mask(panel.page0) == 0 && Page1Mask(panel.page1) == 0) {
        return CheckFailure{std::string(kNoBlockToReadMessage), std::nullopt, FieldAction::None};
    }
    return std::nullopt;
}

CheckResult CheckWriteBlocksCommand(std::string_view machine, const CardPanelTexts& panel) {
    if (auto failure = CheckCardTarget(machine, panel)) {
        return failure;
    }
    // The count is taken after the unwritable blocks are removed, so the data need not cover them.
    // Blocks 1 and 7 ticked with a password give 0x82 & 0x7E = 0x02, one block.
    const std::size_t blocks =
        BlockCount(WritableBlocks(Page0Mask(panel.page0), panel.withPassword));
    if (blocks == 0) {
        return CheckFailure{std::string(kNoBlockToWriteMessage), std::nullopt, FieldAction::None};
    }
    // The division rounds down, so a lone last digit does not count as a byte. Two blocks need 8
    // bytes: 15 characters make 7 and fail, 16 pass.
    if (CharacterCount(panel.data) / 2 < kBlockBytes * blocks) {
        return CheckFailure{std::string(kDataTooShortMessage), Field::BlockData,
                            FieldAction::CaretToEnd};
    }
    return std::nullopt;
}

CheckResult CheckWriteConfigCommand(std::string_view machine, const CardPanelTexts& panel) {
    if (auto failure = CheckCardTarget(machine, panel)) {
        return failure;
    }
    // Only the exception matters here. Seven digits still convert, the last one as a byte of its
    // own, but six leave the fourth pair empty and throw.
    HexPairsToBytes(panel.configuration, kBlockBytes);
    // The box is tested first, so an unused initial password is never converted and may stay
    // empty.
    if (panel.withInitialPassword && (FirstHexByte(panel.initialPassword) & 1U) != 0) {
        return Focus(OddFirstByteAdvice(panel.initialPassword), Field::InitialCardPassword);
    }
    return std::nullopt;
}

CheckResult CheckChangeCardPasswordCommand(std::string_view machine, const CardPanelTexts& panel) {
    if (Shorter(panel.oldPassword, kPasswordDigits)) {
        return Focus(kOldPasswordTooShortMessage, Field::OldCardPassword);
    }
    if (Shorter(panel.newPassword, kPasswordDigits)) {
        return Focus(kNewPasswordTooShortMessage, Field::NewCardPassword);
    }
    if ((FirstHexByte(panel.newPassword) & 1U) != 0) {
        return Focus(OddFirstByteAdvice(panel.newPassword), Field::NewCardPassword);
    }
    MachineNumberOf(machine);
    return CheckCardNumberFilter(panel);
}

CheckResult CheckBlockChoice(const BlockChoiceTexts& choice) {
    if (choice.usePassword && Shorter(choice.password, kPasswordDigits)) {
        return CheckFailure{std::string(kBlockPasswordTooShortMessage), Field::BlockChoicePassword,
                            FieldAction::CaretToEnd};
    }
    // This runs with the password unused too: an empty text then throws, and a lone "1" gets the
    // advice.
    if ((FirstHexByte(choice.password) & 1U) != 0) {
        return Focus(OddFirstByteAdvice(choice.password), Field::BlockChoicePassword);
    }
    return std::nullopt;
}

BlockList BlockList::Ticked(const std::array<bool, 8>& page0, const std::array<bool, 4>& page1) {
    return BlockList{Page0Mask(page0), Page1Mask(page1)};
}

BlockList BlockList::Writable(bool withPassword) const {
    return BlockList{WritableBlocks(page0, withPassword), 0};
}

namespace {

template <std::size_t N>
std::array<std::uint8_t, N> BytesOf(std::string_view text) {
    const auto bytes = HexPairsToBytes(text, N);
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

CardTarget TargetOf(std::string_view machine, const CardPanelTexts& panel, bool takesPassword) {
    CardTarget target;
    target.machine = MachineNumberOf(machine);
    if (panel.onlyCard) {
        target.cardNumber = BytesOf<kCardNumberDigits / 2>(panel.cardNumber);
    }
    if (takesPassword && panel.withPassword) {
        target.password = BytesOf<kPasswordDigits / 2>(panel.password);
    }
    return target;
}

template <typename T, typename Read>
Checked<T> Passed(CheckResult failure, const Read& read) {
    if (failure) {
        return {std::move(failure), {}};
    }
    return {std::nullopt, read()};
}

}  // namespace

Checked<ReadBlocksValues> ReadReadBlocksCommand(std::string_view machine,
                                                const CardPanelTexts& panel) {
    return Passed<ReadBlocksValues>(CheckReadBlocksCommand(machine, panel), [&] {
        ReadBlocksValues v;
        v.target = TargetOf(machine, panel, true);
        v.blocks = BlockList::Ticked(panel.page0, panel.page1);
        return v;
    });
}

Checked<WriteBlocksValues> ReadWriteBlocksCommand(std::string_view machine,
                                                  const CardPanelTexts& panel) {
    return Passed<WriteBlocksValues>(CheckWriteBlocksCommand(machine, panel), [&] {
        WriteBlocksValues v;
        v.target = TargetOf(machine, panel, true);
        v.blocks = BlockList::Ticked(panel.page0, {}).Writable(panel.withPassword);
        v.data = HexPairsToBytes(panel.data, kBlockBytes * v.blocks.Count());
        return v;
    });
}

Checked<WriteConfigValues> ReadWriteConfigCommand(std::string_view machine,
                                                  const CardPanelTexts& panel) {
    return Passed<WriteConfigValues>(CheckWriteConfigCommand(machine, panel), [&] {
        WriteConfigValues v;
        v.target = TargetOf(machine, panel, true);
        v.configuration = BytesOf<kBlockBytes>(panel.configuration);
        if (panel.withInitialPassword) {
            v.initialPassword = BytesOf<kPasswordDigits / 2>(panel.initialPassword);
        }
        return v;
    });
}

Checked<ChangeCardPasswordValues> ReadChangeCardPasswordCommand(std::string_view machine,
                                                                const CardPanelTexts& panel) {
    return Passed<ChangeCardPasswordValues>(CheckChangeCardPasswordCommand(machine, panel), [&] {
        ChangeCardPasswordValues v;
        v.target = TargetOf(machine, panel, false);
        v.oldPassword = BytesOf<kPasswordDigits / 2>(panel.oldPassword);
        v.newPassword = BytesOf<kPasswordDigits / 2>(panel.newPassword);
        return v;
    });
}

BlockChoiceValues BlockChoiceValuesOf(const BlockChoiceTexts& choice) {
    BlockChoiceValues v;
    v.usePassword = choice.usePassword;
    v.password = BytesOf<kPasswordDigits / 2>(choice.password);
    v.blocks = BlockList::Ticked(choice.page0, choice.page1);
    return v;
}

}  // namespace t55::core
