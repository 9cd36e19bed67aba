// The configuration block (block 0) of T5577 and T5557 cards: its fields, the named presets and
// what writing a given block risks.
//
// Bits are counted as the T5577 datasheet counts them: bit 0 is the most significant bit of the
// 32-bit block, bit 31 the least significant. A block is in extended mode when its master key is 6
// or 9 and its X-mode bit (bit 14) is set; every other block is read in basic mode, where bit 14
// and the other fixed bits play no part.
//
// Basic mode:    0-3 master key, 4-10 zero, 11-13 bit rate (RF/8 ... RF/128), 14 zero,
//                15-19 modulation, 20-21 PSK carrier, 22 answer-on-request, 23 one-time
//                programmable, 24-26 maximum block, 27 password, 28 sequence terminator,
//                29-30 zero, 31 power-on-reset delay.
// Extended mode: 0-3 master key, 4-7 zero, 8-13 bit rate n (RF/(2n+2)), 14 X-mode,
//                15-28 as in basic mode, 29 fast write, 30 inverse data, 31 power-on-reset delay.
//
// The API below is what the card panel's meaning line, builder dialog and write warnings, t55ctl
// and the virtual cards share; keep its names stable.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace t55::core {

// Reserved stands for every modulation code the card does not define; it is never encoded.
enum class T55x7Modulation {
    Direct,
    Psk1,
    Psk2,
    Psk3,
    Fsk1,
    Fsk2,
    Fsk1a,
    Fsk2a,
    Manchester,
    Biphase,
    Biphase57,
    Reserved
};

struct T55x7Config {
    int masterKey = 0;      // 0 to 15; extended mode needs 6 or 9
    bool extended = false;  // extended (X) mode
    int dataRate = 64;  // the n of RF/n: basic 8, 16, 32, 40, 50, 64, 100, 128; extended even 2-128
    T55x7Modulation modulation = T55x7Modulation::Manchester;
    int pskClock = 2;  // the n of the PSK carrier RF/n: 2, 4 or 8 (0 when the block holds the
                       // undefined code, which is never encoded)
    bool answerOnRequest = false;
    bool oneTimeProgrammable = false;
    int maxBlock = 0;  // the last block sent in regular read mode, 0 to 7
    bool password = false;
    bool sequenceTerminator = false;  // the sequence start marker in extended mode
    bool porDelay = false;
    bool fastWrite = false;    // extended mode only
    bool inverseData = false;  // extended mode only
    bool operator==(const T55x7Config&) const = default;
};

// Every field of a block, in the mode the block itself selects (see above).
T55x7Config DecodeT55x7Config(std::uint32_t block);

// A configuration as a block, or the first field that no block can carry: `field` is that field's
// JSON key ("master_key", "data_rate", "modulation", "psk_clock", "max_block", "fast_write",
// "inverse_data") and `error` says why, in English, naming the field.
struct T55x7Encoding {
    std::optional<std::uint32_t> block;
    std::string_view field;
    std::string error;
    bool ok() const { return block.has_value(); }
};
T55x7Encoding EncodeT55x7Config(const T55x7Config& config);

// The modulation's short name: "direct", "psk1", "psk2", "psk3", "fsk1", "fsk2", "fsk1a",
// "fsk2a", "manchester", "biphase", "biphase57", "reserved".
std::string_view ModulationName(T55x7Modulation modulation);
// The modulation of a short name (exactly as above), or nullopt.
std::optional<T55x7Modulation> ModulationFromName(std::string_view name);

// The basic-mode rates, fastest first: RF/8 to RF/128.
std::span<const int> T55x7BasicRates();

// A named block 0. Keys: "t5577-factory" (000880E8: RF/32, Manchester, blocks 1-7, sequence
// terminator), "em4100" (00148040: RF/64, Manchester, blocks 1-2), "hid-prox" (HID Prox and AWID:
// FSK2a, RF/50, blocks 1-3), "indala64" (PSK1 at RF/2, RF/32, blocks 1-2).
struct T55x7Preset {
    std::string_view key;
    std::uint32_t block;
};
std::span<const T55x7Preset> T55x7Presets();
std::optional<std::uint32_t> T55x7PresetBlock(std::string_view key);

inline constexpr std::uint32_t kT5577FactoryConfig = 0x000880E8;
inline constexpr std::uint32_t kEm4100Config = 0x00148040;

// What writing a block 0 may do to the card, in this order: the password mode turns on (every
// later operation needs the password), no block is sent in regular read mode, the modulation is
// one the card does not define, the master key is neither 0, 6 nor 9 (the card may refuse later
// writes). An empty list for a block with none of these.
enum class T55x7Risk { PasswordOn, MaxBlockZero, ReservedModulation, UnknownMasterKey };
std::vector<T55x7Risk> RisksOf(std::uint32_t block);

// Whether a reader can read the card in regular read mode at all: some block is sent and the
// modulation is defined.
bool IsReadableConfig(std::uint32_t block);

}  // namespace t55::core
