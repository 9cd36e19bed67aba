// EM4100 card numbers and frames.
#include "core/Em4100.h"

#include <bit>

#include "core/HexText.h"

namespace t55::core {
namespace {

// The frame fills 64 bits: 9 header bits, 10 rows of 5, 4 column parity bits and a stop bit.
// Encoding and decoding both rely on this sum.
constexpr int kHeaderBits = 9;
constexpr int kRows = 10;
constexpr int kRowBits = 5;  // four data bits and their parity
constexpr std::uint64_t kHeader = 0x1FF;

std::uint64_t DataBits(Em4100Number number) {
    // The version is widened before the shift, since moving a narrower value by 32 would be
    // undefined.
    return std::uint64_t{number.version} << 32 | number.id;
}

// Gives the bit that makes the total of ones even: 0111 yields 1, so its row is 01111.
std::uint32_t EvenParity(std::uint32_t bits) {
    return static_cast<std::uint32_t>(std::popcount(bits)) & 1U;
}

}  // namespace

std::optional<Em4100Number> ParseEm4100Number(std::string_view text, Em4100NumberForm form) {
    std::uint64_t value = 0;
    switch (form) {
        case Em4100NumberForm::Hex:
            // Eight digits leave the version 0; with ten, the first two become the version.
            if (text.size() != 8 && text.size() != 10) {
                return std::nullopt;
            }
            for (const char c : text) {
                const auto digit = HexDigitValue(c);
                if (!digit) {
                    return std::nullopt;
                }
                value = value << 4 | *digit;
            }
            break;
        case Em4100NumberForm::Decimal:
            // Leading zeros are required. Ten digits cannot overflow 64 bits, so the range check
            // can wait until after the loop.
            if (text.size() != 10) {
                return std::nullopt;
            }
            for (const char c : text) {
                if (c < '0' || c > '9') {
                    return std::nullopt;
                }
                value = value * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (value > 0xFFFFFFFFULL) {
                return std::nullopt;
            }
            break;
    }
    return Em4100Number{static_cast<std::uint8_t>(value >> 32),
                        static_cast<std::uint32_t>(value & 0xFFFFFFFFULL)};
}

std::uint64_t Em4100Frame(Em4100Number number) {
    const std::uint64_t data = DataBits(number);
    std::uint64_t frame = kHeader;
    std::uint32_t columns = 0;
    for (int row = 0; row < kRows; ++row) {
        // Row 0 takes the highest nibble, with a shift of 36, and row 9 the lowest.
        const auto nibble = static_cast<std::uint32_t>(data >> (4 * (kRows - 1 - row)) & 0xF);
        columns ^= nibble;
        // Each row pushes the header up 5 bits; the last 5 bits added below bring it to the top.
        // Number 0 gives 0xFF80000000000000.
        frame = frame << kRowBits | nibble << 1 | EvenParity(nibble);
    }
    return (frame << 4 | columns) << 1;  // the stop bit is 0
}

Em4100Blocks Em4100BlocksOf(Em4100Number number) {
    const auto frame = Em4100Frame(number);
    return {static_cast<std::uint32_t>(frame >> 32), static_cast<std::uint32_t>(frame)};
}

std::optional<Em4100Number> DecodeEm4100Frame(std::uint32_t block1, std::uint32_t block2) {
    const std::uint64_t frame = std::uint64_t{block1} << 32 | block2;
    if (frame >> (64 - kHeaderBits) != kHeader || (frame & 1) != 0) {
        return std::nullopt;
    }
    std::uint64_t data = 0;
    std::uint32_t columns = 0;
    for (int row = 0; row < kRows; ++row) {
        // The shift runs from 50 for row 0 to 5 for row 9, just above the column parity and stop
        // bit.
        const int shift = 64 - kHeaderBits - kRowBits * (row + 1);
        const auto bits = static_cast<std::uint32_t>(frame >> shift & 0x1F);
        const std::uint32_t nibble = bits >> 1;
        if (EvenParity(nibble) != (bits & 1)) {
            return std::nullopt;
        }
        columns ^= nibble;
        data = data << 4 | nibble;
    }
    // Two flipped bits in one row pass its parity but change two columns, so they are caught here.
    if (static_cast<std::uint32_t>(frame >> 1 & 0xF) != columns) {
        return std::nullopt;
    }
    return Em4100Number{static_cast<std::uint8_t>(data >> 32),
                        static_cast<std::uint32_t>(data & 0xFFFFFFFFULL)};
}

}  // namespace t55::core
