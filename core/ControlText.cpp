#include "core/ControlText.h"

#include <cstdint>

#include "core/Utf8Text.h"

namespace t55::core {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::uint32_t CodePoint(std::string_view character) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(character[i]); };
    switch (character.size()) {
        case 1: return byte(0);
        case 2: return (byte(0) & 0x1FU) << 6 | (byte(1) & 0x3FU);
        case 3: return (byte(0) & 0x0FU) << 12 | (byte(1) & 0x3FU) << 6 | (byte(2) & 0x3FU);
        default:
            return (byte(0) & 0x07U) << 18 | (byte(1) & 0x3FU) << 12 | (byte(2) & 0x3FU) << 6 |
                   (byte(3) & 0x3FU);
    }
}

bool IsActingCodePoint(std::uint32_t c) {
    return (c < 0x20 && c != '\t') || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Calls `keep(run)` for each run of harmless text and `act(character, length)` for each acting
// character (`length` 0 for a stray byte, whose one byte `character` then holds).
template <typename Keep, typename Act>
void Walk(std::string_view text, Keep keep, Act act) {
    std::size_t runStart = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = Utf8CharacterLength(text.substr(at));
        const std::size_t step = length == 0 ? 1 : length;
        if (IsActingCharacter(text.substr(at), length)) {
            keep(text.substr(runStart, at - runStart));
            act(text.substr(at, step), length);
            runStart = at + step;
        }
        at += step;
    }
    keep(text.substr(runStart));
}

}  // namespace

bool IsActingCharacter(std::string_view text, std::size_t length) {
    if (text.empty()) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    return IsActingCodePoint(CodePoint(text.substr(0, length)));
}

std::string EscapeControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Walk(
        text, [&](std::string_view run) { out += run; },
        [&](std::string_view character, std::size_t length) {
            const std::uint32_t c =
                length == 0 ? static_cast<std::uint8_t>(character[0]) : CodePoint(character);
            if (length <= 1) {
                out += "\\x";
                out += kHexDigits[(c >> 4) & 0xFU];
                out += kHexDigits[c & 0xFU];
                return;
            }
            out += "\\u{";
            out += c > 0xFFF ? kHexDigits[(c >> 12) & 0xFU] : '0';
            out += kHexDigits[(c >> 8) & 0xFU];
            out += kHexDigits[(c >> 4) & 0xFU];
            out += kHexDigits[c & 0xFU];
            out += '}';
        });
    return out;
}

std::string ReplaceControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Walk(
        text, [&](std::string_view run) { out += run; },
        [&](std::string_view, std::size_t) { out += "\xEF\xBF\xBD"; });
    return out;
}

bool HasNoControlCharacters(std::string_view text) {
    bool clean = true;
    Walk(
        text, [](std::string_view) {}, [&](std::string_view, std::size_t) { clean = false; });
    return clean;
}

}  // namespace t55::core
