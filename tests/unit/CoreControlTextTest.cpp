// Reader text written for a terminal or shown in the window: what a display could act on is
// written out or replaced, everything else stays as it came.
#include <gtest/gtest.h>

#include <string>

#include "core/ControlText.h"

namespace t55::core {
namespace {

TEST(ControlText, EscapesAndReplacesWhatADisplayActsOnAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::string escaped;
        std::string replaced;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"", "", ""},
        {"接收：物理卡号[0190787228]", "接收：物理卡号[0190787228]", "接收：物理卡号[0190787228]"},
        {"a\tb", "a\tb", "a\tb"},  // the tab stays
        {"\x1B]0;owned\x07", "\\x1B]0;owned\\x07", fffd + "]0;owned" + fffd},
        {"\x1B[2J", "\\x1B[2J", fffd + "[2J"},
        {std::string("a\0b", 3), "a\\x00b", "a" + fffd + "b"},
        {"line\r\nnext", "line\\x0D\\x0Anext", "line" + fffd + fffd + "next"},
        {"\x7F", "\\x7F", fffd},
        {"\xC2\x9B" "31m", "\\u{009B}31m", fffd + "31m"},  // C1 CSI
        {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u{0080}\\u{009F}\xC2\xA0", fffd + fffd + "\xC2\xA0"},
        {"abc\xE2\x80\xAE" "txt.exe", "abc\\u{202E}txt.exe", "abc" + fffd + "txt.exe"},
        {"\xE2\x80\xAA\xE2\x81\xA6\xE2\x81\xA9\xE2\x80\xA9", "\\u{202A}\\u{2066}\\u{2069}\xE2\x80\xA9",
         fffd + fffd + fffd + "\xE2\x80\xA9"},  // U+2029 is no control of these
        {"\x9B" "2J\xFF", "\\x9B2J\\xFF", fffd + "2J" + fffd},  // stray bytes, an 8-bit CSI
        {"\xE6\x8E", "\\xE6\\x8E", fffd + fffd},              // a character cut short
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeControlCharacters(c.text), c.escaped);
        EXPECT_EQ(ReplaceControlCharacters(c.text), c.replaced);
        EXPECT_EQ(HasNoControlCharacters(c.text), c.escaped == c.text);
    }
}

}  // namespace
}  // namespace t55::core
