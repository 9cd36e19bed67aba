// EM4100 card numbers and the 64-bit frame an EM4100 card sends, as the blocks 1 and 2 of a T5577
// configured as one.
//
// The frame: nine header ones, ten rows of four data bits (most significant first) each followed
// by its even parity bit, four even column parity bits and a stop bit 0. The forty data bits are
// the version (or customer) byte then the 32-bit id, most significant first. Block 1 holds the
// first 32 bits of the frame, block 2 the last 32.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace t55::core {

struct Em4100Number {
    std::uint8_t version = 0;
    std::uint32_t id = 0;
    bool operator==(const Em4100Number&) const = default;
};

// How a typed card number is read. Hex: 8 hexadecimal digits (the id, version 0) or 10 (the
// version byte, then the id). Decimal: exactly 10 decimal digits, the id as the console's report
// shows it ("物理卡号[0190787228]" is id 0B5F2E9C), version 0. "1122334455" thus names two
// different cards, so the form is always chosen, never guessed.
enum class Em4100NumberForm { Hex, Decimal };

// The number a text names in the given form, or nullopt (wrong length, a foreign character, a
// decimal value beyond 32 bits). No blanks, signs or prefixes are taken.
std::optional<Em4100Number> ParseEm4100Number(std::string_view text, Em4100NumberForm form);

std::uint64_t Em4100Frame(Em4100Number number);

struct Em4100Blocks {
    std::uint32_t block1 = 0;
    std::uint32_t block2 = 0;
    bool operator==(const Em4100Blocks&) const = default;
};
Em4100Blocks Em4100BlocksOf(Em4100Number number);

// The number blocks 1 and 2 carry, or nullopt when they hold no EM4100 frame: the header, every
// row parity, the column parities and the stop bit are all checked.
std::optional<Em4100Number> DecodeEm4100Frame(std::uint32_t block1, std::uint32_t block2);

}  // namespace t55::core
