// The operator's texts: integer and hexadecimal texts, the checks of numeric edits and the check
// sequences of the main window's commands.
//
// A check never touches a widget. It takes the texts as typed (UTF-8) and returns the first
// failure: the message to show, the field it concerns and what happens to that field once the
// box is closed. The window shows the box and applies the rest to its edit of that field;
// t55ctl prints the message and the option that gave the field's text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Ipv4Address.h"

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

// The operator's fields that a check can refuse, named for what they hold. One value serves
// every window that has such a field (the main window and the reader dialogs each have a machine
// number); each window knows its own edit of it.
enum class Field {
    // The main window: the addressing line and the commands' own fields.
    MachineNumber,       // also the machine number box of the reader dialogs
    DestinationAddress,  // four octet boxes
    RelayTime,           // in units of 20 ms
    AdminPassword,
    HostPort,  // the console's own UDP port
    // The card panel.
    CardNumber,           // the only card acted on
    CardPassword,         // the password reading and writing use
    OldCardPassword,      // the card password to be changed
    NewCardPassword,      // and the one replacing it
    ConfigBlock,          // the configuration block's eight hexadecimal digits
    InitialCardPassword,  // stored with the configuration block
    BlockData,            // the hexadecimal block data to write
    // The block-selection dialog.
    BlockChoicePassword,  // the password the reader reads cards with
    // The network-parameter dialogs.
    ReaderPort,          // the reader's fixed UDP port
    ReaderAddress,       // four octet boxes
    SubnetMask,          // four octet boxes
    TargetHost,          // four octet boxes: the computer that receives the reports
    HostMac,             // six boxes: the target host's MAC
    Gateway,             // four octet boxes
    GatewayMac,          // six boxes
    FirstMachineNumber,  // of the range of readers given a target host
    LastMachineNumber,
};

// How many boxes the field is typed in: four for an address, six for a MAC, otherwise one.
constexpr std::size_t BoxCount(Field field) {
    switch (field) {
        case Field::DestinationAddress:
        case Field::ReaderAddress:
        case Field::SubnetMask:
        case Field::TargetHost:
        case Field::Gateway: return 4;
        case Field::HostMac:
        case Field::GatewayMac: return 6;
        case Field::MachineNumber:
        case Field::RelayTime:
        case Field::AdminPassword:
        case Field::HostPort:
        case Field::CardNumber:
        case Field::CardPassword:
        case Field::OldCardPassword:
        case Field::NewCardPassword:
        case Field::ConfigBlock:
        case Field::InitialCardPassword:
        case Field::BlockData:
        case Field::BlockChoicePassword:
        case Field::ReaderPort:
        case Field::FirstMachineNumber:
        case Field::LastMachineNumber: return 1;
    }
    return 1;
}

// One box the operator types in: a field, and for a field of several boxes which one, counted
// from 0 (the first octet of an address is part 0).
struct FieldBox {
    // Not explicit: a field of one box is written as the field alone.
    constexpr FieldBox(Field f, std::size_t p = 0) : field(f), part(p) {}
    Field field;
    std::size_t part;
    bool operator==(const FieldBox&) const = default;
};

struct CheckFailure {
    std::string message;  // shown alone in a modal box with an OK button
    // The box the failure concerns; none when it concerns no edit (no block ticked), and then
    // the action is None.
    std::optional<FieldBox> field;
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

// One numeric box: empty after trimming blanks (the box is emptied), no integer text as typed
// (its text is selected), a value above `limit` (selected). There is no lower bound.
CheckResult CheckNumberField(FieldBox field, std::string_view text, std::int64_t limit,
                             const NumberFieldMessages& messages);

// The hexadecimal form: empty after trimming (emptied), no hexadecimal text as typed (selected).
CheckResult CheckHexNumberField(FieldBox field, std::string_view text,
                                const HexFieldMessages& messages);

inline constexpr NumberFieldMessages kMachineNoMessages{"机号不能为空", "机号必须为数字",
                                                        "机号不能大于65535"};
inline constexpr NumberFieldMessages kOctetMessages{"输入不能为空", "输入必须为数字",
                                                    "输入不能大于255"};
inline constexpr NumberFieldMessages kRelayTimeMessages{
    "时间长输入框不能为空", "时间长输入必须为数字", "时间长输入不能大于65535，为65535是表示久永"};

// The machine number, limit 65535.
CheckResult CheckMachineNo(std::string_view machine);
// The destination's four octets, first to last, limit 255 each; stops at the first that fails.
CheckResult CheckDestinationOctets(const std::array<std::string, 4>& octets);
// The relay time in units of 20 ms, limit 65535.
CheckResult CheckRelayTime(std::string_view relayTime);

// The addressing line that every reader command reads at the moment it runs.
struct Addressing {
    bool broadcast = false;                                       // the broadcast box
    std::array<std::string, 4> octets{"192", "168", "1", "218"};  // the destination, first first
    std::string machine = "00000";
    bool operator==(const Addressing&) const = default;
};

inline constexpr std::string_view kBroadcastAddress = "255.255.255.255";
inline constexpr Ipv4Address kBroadcast{255, 255, 255, 255};

// A reader command's checks: the machine number, then the octets (also when broadcasting).
CheckResult CheckReaderCommand(const Addressing& addressing);
// The relay commands: the relay time first, then as CheckReaderCommand.
CheckResult CheckRelayCommand(std::string_view relayTime, const Addressing& addressing);

// Where a command goes: the limited broadcast when ticked, else the four octets as dotted decimal
// formed from the values of their texts, so "010" is 10 and " 1" is 1. Throws ConversionError
// for an octet that is no integer text (the checks come first), and AddressError for a value
// outside 0 to 255 ("-1", or "300" from a command that does not check its octets), which would
// otherwise reach another host or a broadcast address the operator never typed.
Ipv4Address DestinationAddress(const Addressing& addressing);

// Where the commands that never broadcast go: the four octets as DestinationAddress forms them,
// whatever the broadcast box says.
Ipv4Address DirectAddress(const Addressing& addressing);

// The administrator password command: the reader command's checks, then the password must hold
// at least six characters (the box, then the focus; the text stays as it is).
inline constexpr std::string_view kPasswordTooShortMessage = "密码长度不足6位";
CheckResult CheckAdminPasswordCommand(const Addressing& addressing, std::string_view password);

// Characters 1-2, 3-4 and 5-6 of a checked password, each read as two hexadecimal digits;
// characters after the sixth are ignored. Throws ConversionError for a pair that is not two
// hexadecimal digits.
std::array<std::uint8_t, 3> PasswordPairs(std::string_view password);

// The six clock fields as typed, year to second.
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

// The console's own port: an integer text from 1 to 65535. No integer text, a value above 65535,
// and also 0 or a negative value (which no socket can take as the operator meant) give the
// wrong-port message, with the text selected.
inline constexpr std::string_view kWrongPortMessage = "端口输入错误，必须为不大于65535的数字！";
CheckResult CheckHostPort(std::string_view port);
// The value of a checked port text.
std::uint16_t HostPortValue(std::string_view port);
// The message when another program holds the port typed (the text as typed).
std::string PortTakenMessage(std::string_view port);

// The machine number of a checked text as its two datagram bytes carry it (low byte first, the
// bytes TwoByteValue makes of the value); throws ConversionError for a text that is no integer
// text.
std::uint16_t MachineNumberOf(std::string_view machine);

// What a reader command's checks let through: the machine number as its bytes carry it, and
// where the command goes (DestinationAddress).
struct ReaderTarget {
    std::uint16_t machine = 0;
    Ipv4Address destination;
    bool operator==(const ReaderTarget&) const = default;
};
// The first refusal, or the values the checks read.
template <typename T>
struct Checked {
    CheckResult refused;
    T value{};
};
// CheckReaderCommand, then the target it checked. Throws as DestinationAddress does for an octet
// the checks let through that no address holds.
Checked<ReaderTarget> ReadReaderCommand(const Addressing& addressing);
// The same after the relay time's check (CheckRelayCommand), with the relay time's two bytes as
// a number, as MachineNumberOf reads a machine number.
struct RelayTarget {
    ReaderTarget reader;
    std::uint16_t time = 0;
};
Checked<RelayTarget> ReadRelayCommand(std::string_view relayTime, const Addressing& addressing);
// The same after the administrator password's check (CheckAdminPasswordCommand), with the
// password's bytes (PasswordPairs, read after the target).
struct AdminPasswordTarget {
    ReaderTarget reader;
    std::array<std::uint8_t, 3> password{};
};
Checked<AdminPasswordTarget> ReadAdminPasswordCommand(const Addressing& addressing,
                                                      std::string_view password);
// CheckReaderCommand, then the machine number and the octets' address (DirectAddress) for the
// commands that never broadcast.
Checked<ReaderTarget> ReadDirectReaderCommand(const Addressing& addressing);

}  // namespace t55::core
