// The golden bytes of the protocol tests, written as hexadecimal text.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/HexText.h"

namespace t55::testing {

// "78 00 00 F1" -> "780000F1": the golden bytes are written with spaces for reading.
inline std::string Compact(std::string_view spaced) {
    std::string hex;
    for (const char c : spaced) {
        if (c != ' ') {
            hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return hex;
}

inline std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    return core::BytesToHex(bytes, core::HexCase::Upper);
}

// `count` space characters (0x20) as hexadecimal text.
inline std::string Spaces(std::size_t count) {
    std::string hex;
    for (std::size_t i = 0; i < count; ++i) {
        hex += "20";
    }
    return hex;
}

}  // namespace t55::testing
