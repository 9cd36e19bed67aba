// Texts as the readers' displays take them: GBK bytes (code page 936), one byte per ASCII
// character and two per Chinese character, through the system's converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace t55::protocol {

// The UTF-8 text as GBK bytes. A character that GBK cannot represent, and every byte of the
// text that is not part of a well-formed UTF-8 character, becomes one "?".
std::vector<std::uint8_t> ToGbk(std::string_view utf8);

// GBK bytes as UTF-8. A byte that starts no GBK character (a lone first half at the end
// included) becomes U+FFFD.
std::string FromGbk(std::span<const std::uint8_t> gbk);

// A display text field: exactly `width` bytes, the text as GBK followed by spaces (0x20), cut
// after `width` bytes, also where the cut splits a two-byte character, whose first byte then
// ends the field. No terminator or length byte.
std::vector<std::uint8_t> FitText(std::string_view utf8, std::size_t width);

}  // namespace t55::protocol
