// Text from readers made harmless where it is shown: a terminal must not take a reader's bytes
// for its own controls (a title, a cleared screen, a cursor move), and no display may let them
// reorder what it shows around them.
#pragma once

#include <string>
#include <string_view>

namespace t55::core {

// Whether the well-formed character or stray byte at the front of `text` (`length` bytes, as
// Utf8CharacterLength gives it, 0 for a stray byte) is one a display could act on: a C0 control
// but the tab, DEL, a C1 control (U+0080 to U+009F), a bidirectional embedding or override
// (U+202A to U+202E) or isolate (U+2066 to U+2069), or a byte that starts no UTF-8 character.
bool IsActingCharacter(std::string_view text, std::size_t length);

// `text` with every such character written out: a byte below 0x80 or a stray byte as \xHH, a C1
// control or a bidirectional control as \u{HHHH} (upper-case hex). Everything else is kept as it
// is, the tab too.
std::string EscapeControlCharacters(std::string_view text);

// `text` with every such character, and every stray byte, replaced by U+FFFD.
std::string ReplaceControlCharacters(std::string_view text);

// True when `text` holds none of them, so that it can be written as it is.
bool HasNoControlCharacters(std::string_view text);

}  // namespace t55::core
