// Hexadecimal texts of byte strings: strict pair parsing and lowercase / uppercase writing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace t55::core {

// Value of one hexadecimal digit (either case), or nullopt for any other character.
std::optional<std::uint8_t> HexDigitValue(char c);

// Reads a text made only of pairs of hexadecimal digits, either case, first pair first.
// An odd number of digits or any other character (spaces included) gives nullopt.
// The empty text is zero bytes.
std::optional<std::vector<std::uint8_t>> ParseHexPairs(std::string_view text);

enum class HexCase { Lower, Upper };

// Appends one byte as two hexadecimal digits.
void AppendHexByte(std::string& out, std::uint8_t byte, HexCase letters);

// Every byte as two hexadecimal digits, no separators.
std::string BytesToHex(std::span<const std::uint8_t> bytes, HexCase letters = HexCase::Lower);

}  // namespace t55::core
