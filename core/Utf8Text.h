// The characters of UTF-8 texts, as the operator's fields hold them.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace t55::core {

// How many bytes the well-formed UTF-8 character at the front of `text` takes (1 to 4), or 0
// when the front byte starts none (a stray continuation byte, an overlong form, a surrogate, a
// value above U+10FFFF, or a character cut off by the end). 0 for an empty text.
std::size_t Utf8CharacterLength(std::string_view text);

// The characters of a text, each as the bytes that encode it; a byte that starts no well-formed
// character counts as one character of its own.
std::vector<std::string_view> Utf8Characters(std::string_view text);

}  // namespace t55::core
