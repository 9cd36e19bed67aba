// A virtual T55x7 card and the reader's answers to the card commands.
#include "sim/ReaderCard.h"

#include <algorithm>
#include <bit>
#include <cctype>

#include "core/Em4100.h"
#include "core/HexText.h"
#include "core/T55x7Config.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/LittleEndian.h"
#include "sim/ReaderDiscovery.h"

namespace t55::sim {
namespace {

namespace result = protocol::cardResult;
using protocol::CardNumber;
using protocol::CardPassword;
using protocol::CommandCode;
using protocol::ReportCode;
using protocol::ToByte;

// Indexed by the three divider bits of a configuration value, so the order of the entries matters
// and there must be eight of them, one for each value from 0 to 7.
constexpr std::array<std::uint8_t, 8> kDividers{8, 16, 32, 40, 50, 64, 100, 128};
constexpr std::size_t kConfigurationDividerShift = 18;

// A block as the card sends it: its first byte is the most significant.
std::uint32_t FirstByteHigh(const Block& block) {
    // The bytes 00 14 80 40 give 0x00148040. Each of the shifted bytes is widened first so that
    // the shift is done in unsigned arithmetic; a plain byte would be promoted to int and a first
    // byte of 0x80 or more would reach its sign bit.
    return std::uint32_t{block[0]} << 24 | std::uint32_t{block[1]} << 16 |
           std::uint32_t{block[2]} << 8 | block[3];
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Copies N bytes from offset `at` and moves `at` past them, so consecutive calls read consecutive
// fields. The caller must already know that the datagram holds at + N bytes.
template <std::size_t N>
std::array<std::uint8_t, N> Take(std::span<const std::uint8_t> datagram, std::size_t& at) {
    std::array<std::uint8_t, N> field{};
    std::copy_n(datagram.begin() + static_cast<std::ptrdiff_t>(at), N, field.begin());
    at += N;
    return field;
}

// Exactly `blocks` blocks of hexadecimal text.
std::optional<std::vector<Block>> HexBlocks(std::string_view text, std::size_t blocks) {
    const auto bytes = core::ParseHexPairs(text);
    // The byte count must match exactly: text that is too short or too long is refused, as is text
    // that does not parse.
    if (!bytes || bytes->size() != blocks * protocol::kBlockSize) {
        return std::nullopt;
    }
    std::vector<Block> result(blocks);
    for (std::size_t i = 0; i < blocks; ++i) {
        std::copy_n(bytes->begin() + static_cast<std::ptrdiff_t>(i * protocol::kBlockSize),
                    protocol::kBlockSize, result[i].begin());
    }
    return result;
}

// Block numbers 0 to 7 joined by "+", each at most once.
std::optional<std::uint8_t> LockedBlocks(std::string_view text) {
    // Builds the mask one number at a time, with bit n standing for block n: "0+7" gives 0x01 |
    // 0x80 = 0x81.
    std::uint8_t mask = 0;
    for (;;) {
        const std::size_t plus = text.find('+');
        const std::string_view number = text.substr(0, plus);
        // The piece must be a single digit. This also refuses empty text, a doubled "+" and a
        // trailing one: "1+" leaves an empty piece after the 1.
        if (number.size() != 1 || number[0] < '0' || number[0] > '7') {
            return std::nullopt;
        }
        const auto bit = static_cast<std::uint8_t>(1U << (number[0] - '0'));
        if ((mask & bit) != 0) {
            return std::nullopt;
        }
        mask = static_cast<std::uint8_t>(mask | bit);
        // Without a further "+" the piece just read was the last, so the mask is complete.
        if (plus == std::string_view::npos) {
            return mask;
        }
        text.remove_prefix(plus + 1);
    }
}

// Commands that change the card end with guard bytes; reading blocks does not. The length
// reckoning in ReadCardCommandFields relies on this.
bool NeedsGuard(std::uint8_t code) {
    return code != ToByte(CommandCode::ReadBlocks);
}

// Changing the password brings the old and the new password as fields of its own, so for that
// command the password bit in the options adds nothing to the layout.
bool CarriesPassword(std::uint8_t code) {
    return code != ToByte(CommandCode::ChangeCardPassword);
}

std::vector<std::uint8_t> ResultStart(const VirtualReader& reader, std::uint8_t code,
                                      std::size_t size) {
    // Whatever the caller does not fill in afterwards stays zero. `size` must reach past the
    // reader address and the two bytes of the machine number written here.
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = code;
    std::copy(reader.address.begin(), reader.address.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(result::kReaderAddress));
    protocol::WriteLittleEndian(bytes, result::kMachineNo, 2, reader.machineNo);
    return bytes;
}

// The result without block data, under the command's own code (each card command's result
// carries it); the card's number and divider when `card` is given.
std::vector<std::uint8_t> Result(const VirtualReader& reader, std::uint8_t code,
                                 CardOutcome outcome, const VirtualCard* card,
                                 std::span<const std::uint8_t> data = {}) {
    std::vector<std::uint8_t> bytes = ResultStart(reader, code, result::kSize + data.size());
    bytes[result::kStatus] = StatusOf(outcome);
    // The count covers the card number and the data, and includes the number's bytes even when no
    // card is given and they are zero. With 8 blocks of page 0 and 4 of page 1 it is 6 + 48 = 54,
    // which fits the byte.
    bytes[result::kByteCount] = static_cast<std::uint8_t>(protocol::kCardNumberSize + data.size());
    if (card != nullptr) {
        bytes[result::kDivider] = DividerRatio(*card);
        const CardNumber number = CardNumberOf(*card);
        std::copy(number.begin(), number.end(),
                  bytes.begin() + static_cast<std::ptrdiff_t>(result::kCardNumber));
    }
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(result::kData));
    return bytes;
}

// The page-0 blocks a command writes, as block number and value.
std::vector<std::pair<std::size_t, Block>> Writes(const CardCommandFields& command) {
    // Only collects the writes and leaves the card alone, so ActOnCard can check them against the
    // locked blocks before it changes anything. A command that writes nothing gives an empty list.
    std::vector<std::pair<std::size_t, Block>> writes;
    switch (command.code) {
        case ToByte(CommandCode::WriteConfigBlock):
            writes.emplace_back(kConfigBlock, command.configuration);
            if (command.initialPassword) {
                writes.emplace_back(kPasswordBlock, *command.initialPassword);
            }
            break;
        case ToByte(CommandCode::WriteBlocks): {
            std::size_t next = 0;
            for (std::size_t block = 0; block < kPage0Blocks; ++block) {
                if (!HasBlock(command.page0, block)) {
                    continue;
                }
                // Block 0 is written by WriteConfigBlock only; its data here is passed over.
                if (block != kConfigBlock) {
                    // The data holds one block for each bit set in page0, in rising block order,
                    // which ReadCardCommandFields sees to; at() throws if there are fewer.
                    writes.emplace_back(block, command.data.at(next));
                }
                // Moves on for block 0 as well, or the later blocks would get their neighbour's
                // data. With page0 = 0x07, data[1] goes to block 1 and data[2] to block 2.
                ++next;
            }
            break;
        }
        case ToByte(CommandCode::ChangeCardPassword):
            writes.emplace_back(kPasswordBlock, command.newPassword);
            break;
        default: break;
    }
    return writes;
}

std::vector<std::uint8_t> ReadBlocks(const VirtualCard& card, std::uint8_t page0,
                                     std::uint8_t page1) {
    // Page 0 comes first, then page 1, each in rising block order and with nothing between them,
    // so the receiver needs the two masks to tell the blocks apart. Masks 0x03 and 0x02 give 12
    // bytes: blocks 0 and 1 of page 0, then block 1 of page 1.
    std::vector<std::uint8_t> data;
    for (std::size_t block = 0; block < kPage0Blocks; ++block) {
        if (HasBlock(page0, block)) {
            data.insert(data.end(), card.page0[block].begin(), card.page0[block].end());
        }
    }
    // Page 1 is counted from block 1, which is kept at index 0. Bit 0 of the mask and bits beyond
    // what the card type has add no data, so the answer can be shorter than the mask suggests.
    for (std::size_t block = 1; block <= Page1BlockCount(card.type); ++block) {
        if (HasBlock(page1, block)) {
            data.insert(data.end(), card.page1[block - 1].begin(), card.page1[block - 1].end());
        }
    }
    return data;
}

}  // namespace

std::size_t Page1BlockCount(CardType type) {
    switch (type) {
        case CardType::T5557: return 2;
        case CardType::T5567:
        case CardType::T5577: return 4;
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new type is not handled.
    return 2;
}

std::string_view CardTypeName(CardType type) {
    switch (type) {
        case CardType::T5557: return "t5557";
        case CardType::T5567: return "t5567";
        case CardType::T5577: return "t5577";
    }
    return "t5577";
}

std::optional<CardType> ParseCardType(std::string_view text) {
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 0x7F can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const CardType type : {CardType::T5557, CardType::T5567, CardType::T5577}) {
        if (lower == CardTypeName(type)) {
            return type;
        }
    }
    return std::nullopt;
}

std::uint32_t ConfigurationValue(const VirtualCard& card) {
    return FirstByteHigh(card.page0[kConfigBlock]);
}

bool PasswordMode(const VirtualCard& card) {
    // Bit 4 of the configuration turns password mode on: 0x00148040 has it off, 0x00148050 has it
    // on.
    return (ConfigurationValue(card) & 0x10U) != 0;
}

std::uint8_t DividerRatio(const VirtualCard& card) {
    // The shift binds tighter than the &, so the value is shifted first and then cut to three
    // bits. 0x00148040 shifted by 18 gives 5, and kDividers[5] is 64.
    return kDividers[ConfigurationValue(card) >> kConfigurationDividerShift & 7U];
}

CardNumber CardNumberOf(const VirtualCard& card) {
    // The six bytes are the last two of page 1's block 1 followed by the four of block 2, so a
    // change to either block can change the number that commands must name.
    const Block& one = card.page1[0];
    const Block& two = card.page1[1];
    return {one[2], one[3], two[0], two[1], two[2], two[3]};
}

std::uint32_t CardNumber32(const VirtualCard& card) {
    // Block 2 of page 1 alone, which is the last four bytes of what CardNumberOf returns.
    const Block& two = card.page1[1];
    return std::uint32_t{two[0]} << 24 | std::uint32_t{two[1]} << 16 | std::uint32_t{two[2]} << 8 |
           two[3];
}

// Starts from a default card with `serial` in block 2 of page 1 and lays the items over it in the
// order given. The first item that cannot be used ends the work with a message, and no card is
// returned then.
ParsedCard MakeCard(std::string_view type, std::span<const CardItem> items,
                    const std::array<std::uint8_t, 4>& serial, std::string_view prefix) {
    ParsedCard parsed;
    const auto refuse = [&parsed](std::string message) {
        parsed.error = std::move(message);
        return parsed;
    };
    const std::optional<CardType> cardType = ParseCardType(type);
    if (!cardType) {
        return refuse("the card type is t5557, t5567 or t5577, not " + Quoted(type));
    }
    VirtualCard card;
    card.type = *cardType;
    card.page0[kConfigBlock] = kDefaultConfiguration;
    card.page1[0] = kDefaultPage1Block1;
    card.page1[1] = serial;
    std::array<bool, kCardItemNames.size()> seen{};
    for (const auto& [name, value] : items) {
        const auto found = std::find(kCardItemNames.begin(), kCardItemNames.end(), name);
        // Items are matched by their bare name; the prefix is only put in front for messages, so
        // that they show the name as the user wrote it.
        const std::string shown = std::string(prefix) + std::string(name) + "=";
        if (found == kCardItemNames.end()) {
            std::string known;
            for (const std::string_view item : kCardItemNames) {
                known += (known.empty() ? "" : ", ") + std::string(prefix) + std::string(item);
            }
            return refuse("unknown card item " + Quoted(std::string(prefix) + std::string(name)) +
                          " (" + known + ")");
        }
        const auto index = static_cast<std::size_t>(found - kCardItemNames.begin());
        if (seen[index]) {
            return refuse(shown + " is given more than once");
        }
        seen[index] = true;
        if (name == "page1") {
            // The type decides the length: 16 digits for a t5557, 32 for a t5567 or t5577. It is
            // settled before the items are read, so their order does not matter here.
            const std::size_t count = Page1BlockCount(card.type);
            const auto page1 = HexBlocks(value, count);
            if (!page1) {
                return refuse(shown + " takes " + std::to_string(8 * count) +
                              " hexadecimal digits for a " + std::string(CardTypeName(card.type)) +
                              " (blocks 1 to " + std::to_string(count) + "), not " + Quoted(value));
            }
            // The item replaces the default block 1 and the serial together. Clearing first leaves
            // the blocks that a t5557 does not have at zero.
            card.page1 = {};
            std::copy(page1->begin(), page1->end(), card.page1.begin());
        } else if (name == "config" || name == "password") {
            const auto block = HexBlocks(value, 1);
            if (!block) {
                return refuse(shown + " takes 8 hexadecimal digits, not " + Quoted(value));
            }
            card.page0[name == "config" ? kConfigBlock : kPasswordBlock] = block->front();
        } else if (name == "data") {
            const auto data = HexBlocks(value, 6);
            if (!data) {
                return refuse(shown + " takes 48 hexadecimal digits (blocks 1 to 6), not " +
                              Quoted(value));
            }
            // Starts at block 1 and fills six blocks, so the configuration in block 0 is kept,
            // whichever item comes first.
            std::copy(data->begin(), data->end(), card.page0.begin() + 1);
        } else {
            // Takes whatever name of kCardItemNames is not handled above. A name added to that
            // list needs a branch of its own, or its value is read as block numbers.
            const auto locked = LockedBlocks(value);
            if (!locked) {
                return refuse(shown + " takes block numbers 0 to 7 joined by +, each once, not " +
                              Quoted(value));
            }
            card.locked = *locked;
        }
    }
    parsed.card = card;
    return parsed;
}

// Works in two passes: first the length the command needs, from its code, options and block mask,
// then the fields, taken in that same order. A datagram that is too short returns with `needed`
// set and no fields; bytes beyond `needed` are ignored. The datagram must have at least its first
// byte.
ReadCardCommand ReadCardCommandFields(std::span<const std::uint8_t> datagram) {
    ReadCardCommand read;
    const std::uint8_t code = datagram[0];
    if (datagram.size() <= protocol::cardCommand::kOptions) {
        // Without the options byte only the shortest layout is known.
        read.needed = code == ToByte(CommandCode::ReadBlocks)         ? 6
                      : code == ToByte(CommandCode::WriteConfigBlock) ? 12
                      : code == ToByte(CommandCode::WriteBlocks)      ? 14
                                                                      : 16;
        return read;
    }
    const std::uint8_t options = datagram[protocol::cardCommand::kOptions];
    const bool withNumber = (options & protocol::kCardOptCardNumber) != 0;
    const bool withPassword = CarriesPassword(code) && (options & protocol::kCardOptPassword) != 0;
    const bool withInitial = code == ToByte(CommandCode::WriteConfigBlock) &&
                             (options & protocol::kCardOptInitialPassword) != 0;
    std::size_t fixed = protocol::cardCommand::kCardNumber;
    fixed += withNumber ? protocol::kCardNumberSize : 0;
    fixed += withPassword ? protocol::kCardPasswordSize : 0;
    const std::size_t guard = NeedsGuard(code) ? protocol::kWriteGuardSize : 0;
    switch (code) {
        case ToByte(CommandCode::WriteConfigBlock):
            read.needed = fixed + protocol::kBlockSize +
                          (withInitial ? protocol::kCardPasswordSize : 0) + guard;
            break;
        case ToByte(CommandCode::ReadBlocks): read.needed = fixed + 2; break;
        case ToByte(CommandCode::WriteBlocks): {
            std::size_t blocks = 0;
            // The mask is the first byte after the optional fields. If the datagram ends before
            // it, the blocks count as 0, and `needed` still exceeds the size, so the command is
            // reported as short. With a mask of 0x06 two blocks add 8 bytes.
            if (datagram.size() > fixed) {
                blocks = static_cast<std::size_t>(std::popcount(datagram[fixed]));
            }
            read.needed = fixed + 2 + protocol::kBlockSize * blocks + guard;
            break;
        }
        // The old and the new password. A code that is none of the three above is read with this
        // layout too, so the caller has to pass card commands only.
        default: read.needed = fixed + 2 * protocol::kCardPasswordSize + guard; break;
    }
    // Past this point the reads below stay within the datagram, since they add up to `needed`. A
    // field added to one pass must be added to the other.
    if (datagram.size() < read.needed) {
        return read;
    }
    CardCommandFields fields;
    fields.code = code;
    std::size_t at = protocol::cardCommand::kCardNumber;
    if (withNumber) {
        fields.cardNumber = Take<protocol::kCardNumberSize>(datagram, at);
    }
    if (withPassword) {
        fields.password = Take<protocol::kCardPasswordSize>(datagram, at);
    }
    switch (code) {
        case ToByte(CommandCode::WriteConfigBlock):
            fields.configuration = Take<protocol::kBlockSize>(datagram, at);
            if (withInitial) {
                fields.initialPassword = Take<protocol::kCardPasswordSize>(datagram, at);
            }
            break;
        case ToByte(CommandCode::ReadBlocks):
        case ToByte(CommandCode::WriteBlocks):
            fields.page0 = datagram[at++];
            fields.page1 = datagram[at++];
            if (code == ToByte(CommandCode::WriteBlocks)) {
                // One block is taken for each bit of page0, block 0 included. The bits of page1
                // bring no data with them.
                for (int i = std::popcount(fields.page0); i > 0; --i) {
                    fields.data.push_back(Take<protocol::kBlockSize>(datagram, at));
                }
            }
            break;
        default:
            fields.oldPassword = Take<protocol::kCardPasswordSize>(datagram, at);
            fields.newPassword = Take<protocol::kCardPasswordSize>(datagram, at);
            break;
    }
    if (guard != 0) {
        // Keeps the offset where the guard bytes start, not the bytes; `at` has just passed the
        // last field before them.
        fields.guard = at;
    }
    read.fields = std::move(fields);
    return read;
}

std::uint8_t StatusOf(CardOutcome outcome) {
    switch (outcome) {
        case CardOutcome::Done: return 0;
        case CardOutcome::ReadBackDiffers: return 1;
        case CardOutcome::PasswordModeOff: return 2;
        case CardOutcome::NeedsPassword: return 3;
        case CardOutcome::NoCard:
        case CardOutcome::OtherCard:
        // These three share one status byte, so code that must tell them apart has to use the
        // outcome kept in CardAnswer.
        case CardOutcome::WrongPassword: return kStatusOtherFailure;
    }
    return kStatusOtherFailure;
}

bool IsCardSeen(const VirtualCard& card) {
    // Only a t5577 can vanish through its configuration. Writing one that IsReadableConfig rejects
    // still answers Done, but the next command then finds no card.
    return card.type != CardType::T5577 || core::IsReadableConfig(ConfigurationValue(card));
}

std::optional<std::uint32_t> Em4100NumberOf(const VirtualCard& card) {
    if (card.type != CardType::T5577) {
        return std::nullopt;
    }
    const core::T55x7Config config = core::DecodeT55x7Config(ConfigurationValue(card));
    // The frame is decoded only when the card would send blocks 1 and 2 over and over as plain
    // Manchester at divider 64. With another setting the same bits would go out differently, so
    // there is no number even if the blocks hold a valid frame.
    if (config.modulation != core::T55x7Modulation::Manchester || config.dataRate != 64 ||
        config.maxBlock != 2 || config.answerOnRequest || config.sequenceTerminator ||
        config.inverseData) {
        return std::nullopt;
    }
    const auto number =
        core::DecodeEm4100Frame(FirstByteHigh(card.page0[1]), FirstByteHigh(card.page0[2]));
    if (!number) {
        return std::nullopt;
    }
    return number->id;
}

std::optional<std::uint32_t> SwipeNumberOf(const VirtualCard& card) {
    if (!IsCardSeen(card)) {
        return std::nullopt;
    }
    // A frame in page 0 wins over the number in page 1, so rewriting blocks 1 and 2 or the
    // configuration can change which number a swipe gives.
    if (const auto em4100 = Em4100NumberOf(card)) {
        return em4100;
    }
    return CardNumber32(card);
}

// The checks run in a fixed order: presence, card number, password, then locked blocks. The first
// that fails decides the outcome, and the card is changed only after the last has passed.
CardAnswer ActOnCard(const VirtualReader& reader, const CardCommandFields& command,
                     std::optional<VirtualCard>& card) {
    const auto answer = [&](CardOutcome outcome, const VirtualCard* shown,
                            std::span<const std::uint8_t> data = {}) {
        return CardAnswer{outcome, Result(reader, command.code, outcome, shown, data)};
    };
    if (!card || !IsCardSeen(*card)) {
        // Without a card the divider and number bytes of the result stay zero.
        return answer(CardOutcome::NoCard, nullptr);
    }
    // A command without a card number acts on whatever card is there. On a mismatch the answer
    // does not give the number of the card that was found.
    if (command.cardNumber && *command.cardNumber != CardNumberOf(*card)) {
        return answer(CardOutcome::OtherCard, nullptr);
    }
    const bool passwordMode = PasswordMode(*card);
    // A reference into the card, not a copy, so it must be compared before the writes below, which
    // may replace this block.
    const Block& password = card->page0[kPasswordBlock];
    if (command.code == ToByte(CommandCode::ChangeCardPassword)) {
        if (!passwordMode) {
            return answer(CardOutcome::PasswordModeOff, &*card);
        }
        if (command.oldPassword != password) {
            return answer(CardOutcome::WrongPassword, &*card);
        }
    } else if (command.password && !passwordMode) {
        // A password sent to a card that does not use one is a failure, not something to pass
        // over, even if it matches the password block.
        return answer(CardOutcome::PasswordModeOff, &*card);
    } else if (!command.password && passwordMode) {
        return answer(CardOutcome::NeedsPassword, &*card);
    } else if (command.password && *command.password != password) {
        return answer(CardOutcome::WrongPassword, &*card);
    }
    if (command.code == ToByte(CommandCode::ReadBlocks)) {
        const std::vector<std::uint8_t> data = ReadBlocks(*card, command.page0, command.page1);
        return answer(CardOutcome::Done, &*card, data);
    }
    const auto writes = Writes(command);
    // A block that cannot be written fails the whole command: nothing is written.
    for (const auto& [block, value] : writes) {
        if (HasBlock(card->locked, block)) {
            // A locked block is reported as a read-back that differs, status 1. Checking the whole
            // list before the loop that writes keeps a command from being half done.
            return answer(CardOutcome::ReadBackDiffers, &*card);
        }
    }
    for (const auto& [block, value] : writes) {
        card->page0[block] = value;
    }
    // Built after the writes, so a new configuration already shows in the divider of the answer.
    // The card number is the same as before, because only page 0 is written.
    return answer(CardOutcome::Done, &*card);
}

std::vector<std::uint8_t> EncodeSetReadBlocksAnswer(const VirtualReader& reader) {
    // The status is the last byte, so the length is its offset plus one.
    std::vector<std::uint8_t> bytes = ResultStart(reader, ToByte(ReportCode::SetReadBlocksResult),
                                                  protocol::setReadBlocksResult::kStatus + 1);
    bytes[protocol::setReadBlocksResult::kStatus] = 0;
    return bytes;
}

ReadSetting ReadSetReadBlocks(std::span<const std::uint8_t> datagram) {
    namespace f = protocol::setReadBlocks;
    ReadSetting setting;
    // The flag only says whether the password is to be used; the password bytes are copied either
    // way. The datagram must be long enough for each field read here, which the caller has to
    // ensure.
    setting.usePassword = (datagram[f::kFlag] & protocol::kReadWithPassword) != 0;
    std::copy_n(datagram.begin() + static_cast<std::ptrdiff_t>(f::kPassword),
                protocol::kCardPasswordSize, setting.password.begin());
    setting.page0 = datagram[f::kPage0];
    // Keeps bits 1 to 4, the page 1 blocks a card can have: 0xFF becomes 0x1E. A type with only
    // two blocks there is dealt with later, when ReadBlocks stops at its count.
    setting.page1 = static_cast<std::uint8_t>(datagram[f::kPage1] & 0x1EU);
    return setting;
}

}  // namespace t55::sim
