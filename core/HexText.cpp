// Hexadecimal texts of byte strings.
#include "core/HexText.h"

namespace t55::core {

// Converts between byte strings and hexadecimal text in both directions. Reading goes through
// HexDigitValue one character at a time and gives up at the first pair that holds a foreign
// character; writing goes through AppendHexByte, which extends the caller's string.
std::optional<std::uint8_t> HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ParseHexPairs(std::string_view text) {
    // Refusing an odd length first keeps text[i + 1] within the text for every pair below.
    if (text.size() % 2 != 0) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto high = HexDigitValue(text[i]);
        const auto low = HexDigitValue(text[i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        // The first digit becomes the high four bits: "5F" gives 5 << 4 | 15 = 95.
        bytes.push_back(static_cast<std::uint8_t>(*high << 4 | *low));
    }
    return bytes;
}

void AppendHexByte(std::string& out, std::uint8_t byte, HexCase letters) {
    const char* digits = letters == HexCase::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

std::string BytesToHex(std::span<const std::uint8_t> bytes, HexCase letters) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        AppendHexByte(out, b, letters);
    }
    return out;
}

}  // namespace t55::core
