// The configuration block of T5577 and T5557 cards, field by field.
#include "core/T55x7Config.h"

#include <algorithm>
#include <array>
#include <utility>

namespace t55::core {
namespace {

// A field as the datasheet draws it: its first bit (0 = most significant) and its width.
struct Field {
    int first;
    int width;
    // Bits count from the top while shifts count from the bottom: the field {24, 3} has 32 - 24 -
    // 3 = 5 bits below it.
    constexpr int Shift() const { return 32 - first - width; }
    constexpr std::uint32_t Mask() const { return (std::uint32_t{1} << width) - 1; }
    constexpr std::uint32_t Get(std::uint32_t block) const { return (block >> Shift()) & Mask(); }
    // Bits of value beyond the width are cut off without notice, so EncodeT55x7Config checks each
    // number's range before it calls this.
    constexpr std::uint32_t Put(std::uint32_t value) const { return (value & Mask()) << Shift(); }
};

constexpr Field kMasterKey{0, 4};
constexpr Field kBasicRate{11, 3};
// Covers bits 8 to 13 and so overlaps kBasicRate at bits 11 to 13; the extended mode decides which
// of the two is read or written.
constexpr Field kExtendedRate{8, 6};
constexpr Field kXMode{14, 1};
constexpr Field kModulation{15, 5};
constexpr Field kPskClock{20, 2};
constexpr Field kAnswerOnRequest{22, 1};
constexpr Field kOneTimeProgrammable{23, 1};
constexpr Field kMaxBlock{24, 3};
constexpr Field kPassword{27, 1};
constexpr Field kSequenceTerminator{28, 1};
constexpr Field kFastWrite{29, 1};
constexpr Field kInverseData{30, 1};
constexpr Field kPorDelay{31, 1};

// The index of a rate is its code in the block, so the order must not change: code 5 is 64.
constexpr std::array<int, 8> kBasicRates{8, 16, 32, 40, 50, 64, 100, 128};
constexpr std::array<int, 3> kPskClocks{2, 4, 8};  // codes 0 to 2; code 3 is undefined

struct ModulationCode {
    T55x7Modulation modulation;
    std::uint32_t code;
    std::string_view name;
};
// The lookups by code, by value and by name all scan this one table. A five-bit code with no row
// here decodes as Reserved.
constexpr std::array<ModulationCode, 11> kModulations{{
    {T55x7Modulation::Direct, 0b00000, "direct"},
    {T55x7Modulation::Psk1, 0b00001, "psk1"},
    {T55x7Modulation::Psk2, 0b00010, "psk2"},
    {T55x7Modulation::Psk3, 0b00011, "psk3"},
    {T55x7Modulation::Fsk1, 0b00100, "fsk1"},
    {T55x7Modulation::Fsk2, 0b00101, "fsk2"},
    {T55x7Modulation::Fsk1a, 0b00110, "fsk1a"},
    {T55x7Modulation::Fsk2a, 0b00111, "fsk2a"},
    {T55x7Modulation::Manchester, 0b01000, "manchester"},
    {T55x7Modulation::Biphase, 0b10000, "biphase"},
    {T55x7Modulation::Biphase57, 0b11000, "biphase57"},
}};
// Kept out of kModulations because Reserved stands for many codes and has none of its own to
// encode.
constexpr std::string_view kReservedName = "reserved";

// Whole blocks rather than field lists. For example, hid-prox decodes to basic rate code 4 (50),
// modulation code 7 (fsk2a) and maxBlock 3.
constexpr std::array<T55x7Preset, 4> kPresets{{
    {"t5577-factory", kT5577FactoryConfig},
    {"em4100", kEm4100Config},
    {"hid-prox", 0x00107060},
    {"indala64", 0x00081040},
}};

// Both conditions are needed: a block with key 6 but the kXMode bit clear is read in basic mode.
bool IsExtended(std::uint32_t block) {
    const auto key = kMasterKey.Get(block);
    return (key == 6 || key == 9) && kXMode.Get(block) == 1;
}

T55x7Modulation ModulationOfCode(std::uint32_t code) {
    for (const auto& entry : kModulations) {
        if (entry.code == code) {
            return entry.modulation;
        }
    }
    return T55x7Modulation::Reserved;
}

// Gives nullopt for Reserved, which is how EncodeT55x7Config comes to refuse it.
std::optional<std::uint32_t> CodeOfModulation(T55x7Modulation modulation) {
    for (const auto& entry : kModulations) {
        if (entry.modulation == modulation) {
            return entry.code;
        }
    }
    return std::nullopt;
}

template <std::size_t N>
std::optional<std::uint32_t> IndexOf(const std::array<int, N>& values, int value) {
    const auto* found = std::find(values.begin(), values.end(), value);
    if (found == values.end()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(found - values.begin());
}

// Leaves the block empty, so a refused configuration never comes with a half-built value.
T55x7Encoding Refusal(std::string_view field, std::string error) {
    return T55x7Encoding{std::nullopt, field, std::move(error)};
}

}  // namespace

// Takes any 32-bit value without failing: undefined codes become Reserved or a pskClock of 0.
// EncodeT55x7Config refuses both, so such a block cannot be rebuilt from its decoded form.
T55x7Config DecodeT55x7Config(std::uint32_t block) {
    T55x7Config config;
    config.masterKey = static_cast<int>(kMasterKey.Get(block));
    config.extended = IsExtended(block);
    // Extended code 31 gives 2 * 31 + 2 = 64, as basic code 5 does. The basic code has three bits,
    // so it cannot run past the eight rates.
    config.dataRate = config.extended ? static_cast<int>(2 * kExtendedRate.Get(block) + 2)
                                      : kBasicRates[kBasicRate.Get(block)];
    config.modulation = ModulationOfCode(kModulation.Get(block));
    const auto pskCode = kPskClock.Get(block);
    config.pskClock = pskCode < kPskClocks.size() ? kPskClocks[pskCode] : 0;
    config.answerOnRequest = kAnswerOnRequest.Get(block) == 1;
    config.oneTimeProgrammable = kOneTimeProgrammable.Get(block) == 1;
    config.maxBlock = static_cast<int>(kMaxBlock.Get(block));
    config.password = kPassword.Get(block) == 1;
    config.sequenceTerminator = kSequenceTerminator.Get(block) == 1;
    config.porDelay = kPorDelay.Get(block) == 1;
    // In basic mode these two bits are not read and the members keep their initial values.
    if (config.extended) {
        config.fastWrite = kFastWrite.Get(block) == 1;
        config.inverseData = kInverseData.Get(block) == 1;
    }
    return config;
}

// Checks and places the fields in turn and stops at the first one refused. Bits that no field
// covers in the chosen mode stay 0, such as bits 4 to 7, so decoding a block and encoding it again
// can clear bits that were set.
T55x7Encoding EncodeT55x7Config(const T55x7Config& config) {
    if (config.masterKey < 0 || config.masterKey > 15) {
        return Refusal("master_key", "master_key must lie from 0 to 15");
    }
    if (config.extended && config.masterKey != 6 && config.masterKey != 9) {
        return Refusal("master_key", "master_key must be 6 or 9 in extended mode");
    }
    std::uint32_t block = kMasterKey.Put(static_cast<std::uint32_t>(config.masterKey));
    if (config.extended) {
        if (config.dataRate < 2 || config.dataRate > 128 || config.dataRate % 2 != 0) {
            return Refusal("data_rate",
                           "data_rate in extended mode must be an even number from 2 to 128");
        }
        // Reverses the decoder's formula: 64 gives 31, and 128 gives 63, the largest value six
        // bits hold.
        block |= kExtendedRate.Put(static_cast<std::uint32_t>((config.dataRate - 2) / 2));
        // Without this bit IsExtended would be false and the rate would be read back as a basic
        // one.
        block |= kXMode.Put(1);
    } else {
        const auto rate = IndexOf(kBasicRates, config.dataRate);
        if (!rate) {
            return Refusal(
                "data_rate",
                "data_rate in basic mode must be one of 8, 16, 32, 40, 50, 64, 100, 128");
        }
        block |= kBasicRate.Put(*rate);
    }
    const auto modulation = CodeOfModulation(config.modulation);
    if (!modulation) {
        return Refusal("modulation", "modulation must be a defined one, not reserved");
    }
    block |= kModulation.Put(*modulation);
    const auto pskClock = IndexOf(kPskClocks, config.pskClock);
    if (!pskClock) {
        return Refusal("psk_clock", "psk_clock must be 2, 4 or 8");
    }
    block |= kPskClock.Put(*pskClock);
    if (config.maxBlock < 0 || config.maxBlock > 7) {
        return Refusal("max_block", "max_block must lie from 0 to 7");
    }
    block |= kMaxBlock.Put(static_cast<std::uint32_t>(config.maxBlock));
    // The decoder ignores this bit in basic mode, so a flag set here would be lost when the block
    // is read back.
    if (!config.extended && config.fastWrite) {
        return Refusal("fast_write", "fast_write needs extended mode");
    }
    if (!config.extended && config.inverseData) {
        return Refusal("inverse_data", "inverse_data needs extended mode");
    }
    // Nothing can be refused from here on; the remaining fields are single bits.
    block |= kAnswerOnRequest.Put(config.answerOnRequest ? 1 : 0);
    block |= kOneTimeProgrammable.Put(config.oneTimeProgrammable ? 1 : 0);
    block |= kPassword.Put(config.password ? 1 : 0);
    block |= kSequenceTerminator.Put(config.sequenceTerminator ? 1 : 0);
    block |= kFastWrite.Put(config.fastWrite ? 1 : 0);
    block |= kInverseData.Put(config.inverseData ? 1 : 0);
    block |= kPorDelay.Put(config.porDelay ? 1 : 0);
    return T55x7Encoding{block, {}, {}};
}

std::string_view ModulationName(T55x7Modulation modulation) {
    for (const auto& entry : kModulations) {
        if (entry.modulation == modulation) {
            return entry.name;
        }
    }
    return kReservedName;
}

// Names must match exactly, lowercase included. "reserved" is accepted so that whatever
// ModulationName gives can be read back.
std::optional<T55x7Modulation> ModulationFromName(std::string_view name) {
    for (const auto& entry : kModulations) {
        if (entry.name == name) {
            return entry.modulation;
        }
    }
    if (name == kReservedName) {
        return T55x7Modulation::Reserved;
    }
    return std::nullopt;
}

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const int> T55x7BasicRates() {
    return kBasicRates;
}

std::span<const T55x7Preset> T55x7Presets() {
    return kPresets;
}

std::optional<std::uint32_t> T55x7PresetBlock(std::string_view key) {
    for (const auto& preset : kPresets) {
        if (preset.key == key) {
            return preset.block;
        }
    }
    return std::nullopt;
}

// One block can carry several risks, listed in the order of the tests: 0x00000010 has the password
// bit set and maxBlock 0, so it gives PasswordOn, then MaxBlockZero.
std::vector<T55x7Risk> RisksOf(std::uint32_t block) {
    const auto config = DecodeT55x7Config(block);
    std::vector<T55x7Risk> risks;
    if (config.password) {
        risks.push_back(T55x7Risk::PasswordOn);
    }
    if (config.maxBlock == 0) {
        risks.push_back(T55x7Risk::MaxBlockZero);
    }
    if (config.modulation == T55x7Modulation::Reserved) {
        risks.push_back(T55x7Risk::ReservedModulation);
    }
    if (config.masterKey != 0 && config.masterKey != 6 && config.masterKey != 9) {
        risks.push_back(T55x7Risk::UnknownMasterKey);
    }
    return risks;
}

// Looks at two of the four conditions of RisksOf: a password or an unknown master key does not
// make a block unreadable here.
bool IsReadableConfig(std::uint32_t block) {
    const auto config = DecodeT55x7Config(block);
    return config.maxBlock != 0 && config.modulation != T55x7Modulation::Reserved;
}

}  // namespace t55::core
