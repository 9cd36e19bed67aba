// The characters of UTF-8 texts.
#include "core/Utf8Text.h"

namespace t55::core {

// Splits UTF-8 text into characters without ever failing on malformed input. Utf8CharacterLength
// derives a length from the lead byte, then confirms it against the bytes that follow;
// Utf8Characters applies it repeatedly to the front of a shrinking view.
std::size_t Utf8CharacterLength(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 0;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
    } else {
        return 0;
    }
    if (length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[k]) & 0xC0U) != 0x80U) {
            return 0;
        }
    }
    // Overlong forms, surrogates and values above U+10FFFF.
    const auto second = static_cast<unsigned char>(text[1]);
    // Only the second byte can reveal these cases: E0 80 80 has a valid lead and valid
    // continuation bytes, yet 80 is below A0, so it is overlong.
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) {
        return 0;
    }
    return length;
}

std::vector<std::string_view> Utf8Characters(std::string_view text) {
    std::vector<std::string_view> characters;
    while (!text.empty()) {
        const std::size_t length = Utf8CharacterLength(text);
        // Taking one byte for length 0 keeps the loop advancing; a cut-off E4 BD yields two
        // entries.
        const std::size_t taken = length == 0 ? 1 : length;
        characters.push_back(text.substr(0, taken));
        text.remove_prefix(taken);
    }
    return characters;
}

}  // namespace t55::core
