// The operator's texts: integer and hexadecimal texts, the checks of numeric edits and the check
// sequences of the main window's commands.
//
// A check never touches a widget. It takes the texts as typed (UTF-8) and returns the first
// failure: the message to show, the edit it concerns and what happens to that edit once the box
// is closed. The window shows the box and applies the rest; t55ctl prints the message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace t55::core {

// An integer text: leading spaces (0x20 only), at most one sign, then decimal digits whose value
// lies in the signed 32-bit range, or one of the prefixes "$", "x", "X", "0x", "0X" followed by
// hexadecimal digits with at most eight significant ones, read as a signed 32-bit value with the
// sign applied afterwards (wrapping, so "-$80000000" is -2147483648); nothing after that.
bool IsNumber(std::string_view text);

// One or more hexadecimal digits, either case, with at most eight significant ones; no prefix,
// sign or blank.
bool IsHexNumber(std::string_view text);

// The value of an integer text, or nullopt for any other text.
std::optional<std::int32_t> IntegerTextValue(std::string_view text);

// A text that should have been an integer text and is not: the command ends through the general
// error display, with nothing sent.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string_view text);

protected:
    struct Message {
        std::string text;
    };
    explicit ConversionError(Message message);
};

// Octet texts whose values do not all lie from 0 to 255 form no address: the command ends
// through the general error display, with nothing sent, as for a text that does not convert.
class AddressError final : public ConversionError {
public:
    explicit AddressError(std::string_view typed);
};

// The value of an integer text; throws ConversionError for any other text.
std::int32_t ValueOfIntegerText(std::string_view text);

// The value of a hexadecimal text (IsHexNumber); throws ConversionError for any other text.
std::uint32_t ValueOfHexText(std::string_view text);

// How a number goes into two bytes of a datagram: value mod 256, then (value div 256) mod 256,
// div truncating toward zero, each kept as its low eight bits. -5 gives FB 00.
std::array<std::uint8_t, 2> TwoByteValue(std::int32_t value);

// The text without the characters of code 0x20 or less at either end.
std::string_view TrimBlanks(std::string_view text);

// What happens to the failing edit once the operator has closed the message box. The edit also
// gets the keyboard focus, except with None.
enum class FieldAction {
    None,        // left as it is, no focus change
    Empty,       // its text is emptied
    SelectAll,   // its whole text is selected
    CaretToEnd,  // the caret goes behind the last character
    Focus,       // left as it is, but it gets the focus
};

struct CheckFailure {
    std::string message;  // shown alone in a modal box with an OK button
    std::string field;    // the edit's name, as the window calls it ("Edit2")
    FieldAction action = FieldAction::None;
    bool operator==(const CheckFailure&) const = default;
};

// The first failure of a check or check sequence; nullopt when everything passed.
using CheckResult = std::optional<CheckFailure>;

struct NumberFieldMessages {
    std::string_view empty;       // nothing left once blanks are trimmed
    std::string_view notNumber;   // no integer text
    std::string_view aboveLimit;  // a value above the limit
};

struct HexFieldMessages {
    std::string_view empty;
    std::string_view notHex;
};

// One numeric edit: empty after trimming blanks (the edit is emptied), no integer text as typed
// (its text is selected), a value above `limit` (selected). There is no lower bound.
CheckResult CheckNumberField(std::string_view field, std::string_view text, std::int64_t limit,
                             const NumberFieldMessages& messages);

// The hexadecimal form: empty after trimming (emptied), no hexadecimal text as typed (selected).
CheckResult CheckHexNumberField(std::string_view field, std::string_view text,
                                const HexFieldMessages& messages);

inline constexpr NumberFieldMessages kMachineNoMessages{"机号不能为空", "机号必须为数字",
                                                        "机号不能大于65535"};
inline constexpr NumberFieldMessages kOctetMessages{"输入不能为空", "输入必须为数字",
                                                    "输入不能大于255"};
inline constexpr NumberFieldMessages kRelayTimeMessages{
    "时间长输入框不能为空", "时间长输入必须为数字", "时间长输入不能大于65535，为65535是表示久永"};

// Edit2, the machine number, limit 65535.
CheckResult CheckMachineNo(std::string_view edit2);
// Edit3 to Edit6 in this order, limit 255 each; stops at the first that fails.
CheckResult CheckDestinationOctets(const std::array<std::string, 4>& octets);
// Edit7, the relay time in units of 20 ms, limit 65535.
CheckResult CheckRelayTime(std::string_view edit7);

// The addressing line that every reader command reads at the moment it runs.
struct Addressing {
    bool broadcast = false;                                       // CheckBox1
    std::array<std::string, 4> octets{"192", "168", "1", "218"};  // Edit3 to Edit6
    std::string machine = "00000";                                // Edit2
    bool operator==(const Addressing&) const = default;
};

inline constexpr std::string_view kBroadcastAddress = "255.255.255.255";

// A reader command's checks: the machine number, then the octets (also when broadcasting).
CheckResult CheckReaderCommand(const Addressing& addressing);
// The relay commands: the relay time first, then as CheckReaderCommand.
CheckResult CheckRelayCommand(std::string_view relayTime, const Addressing& addressing);

// Where a command goes: the limited broadcast when ticked, else the four octets as dotted decimal
// formed from the values of their texts, so "010" is 10 and " 1" is 1. Throws ConversionError
// for an octet that is no integer text (the checks come first), and AddressError for a value
// outside 0 to 255 ("-1", or "300" from a command that does not check its octets), which would
// otherwise reach another host or a broadcast address the operator never typed.
std::string DestinationAddress(const Addressing& addressing);

// Where the commands that never broadcast go: the four octets as DestinationAddress forms them,
// whatever the broadcast box says.
std::string DirectAddress(const Addressing& addressing);

// The administrator password command: the reader command's checks, then Edit13 must hold at
// least six characters (the box, then the focus; the text stays as it is).
inline constexpr std::string_view kPasswordTooShortMessage = "密码长度不足6位";
CheckResult CheckAdminPasswordCommand(const Addressing& addressing, std::string_view edit13);

// Characters 1-2, 3-4 and 5-6 of a checked password, each read as two hexadecimal digits;
// characters after the sixth are ignored. Throws ConversionError for a pair that is not two
// hexadecimal digits.
std::array<std::uint8_t, 3> PasswordPairs(std::string_view edit13);

// The clock edits as typed: Edit19 (year), Edit20, Edit21, Edit23, Edit24, Edit25 (second).
struct ClockTexts {
    std::string year = "00";
    std::string month = "00";
    std::string day = "00";
    std::string hour = "00";
    std::string minute = "00";
    std::string second = "00";
    bool operator==(const ClockTexts&) const = default;
};

// The low eight bits of each clock edit's value, year first, converted second first and year
// last; no range test. Throws ConversionError for the first text met that is no integer text.
std::array<std::uint8_t, 6> ClockTextBytes(const ClockTexts& texts);

// The console's own port, Edit12: an integer text from 1 to 65535. No integer text, a value above
// 65535, and also 0 or a negative value (which no socket can take as the operator meant) give
// the wrong-port message, with the text selected.
inline constexpr std::string_view kWrongPortMessage = "端口输入错误，必须为不大于65535的数字！";
CheckResult CheckHostPort(std::string_view edit12);
// The value of a checked Edit12.
std::uint16_t HostPortValue(std::string_view edit12);
// The message when another program holds the port typed in Edit12 (the text as typed).
std::string PortTakenMessage(std::string_view edit12);

// The machine number of a checked Edit2 as its two datagram bytes; throws ConversionError for a
// text that is no integer text.
std::array<std::uint8_t, 2> MachineNoBytes(std::string_view edit2);

}  // namespace t55::core
