// Integer and hexadecimal texts and the checks of the main window's fields.
#include "core/Validation.h"

#include <cstddef>
#include <vector>

#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "core/Utf8Text.h"

namespace t55::core {

namespace {

// Turns the operator's typed texts into numbers, addresses and datagram bytes, and tests them
// beforehand. Two parsers carry the work: HexDigitsValue takes bare hexadecimal digits, and
// IntegerTextValue passes prefixed texts on to it. The check functions return the first failure as
// a value, whereas the conversions throw ConversionError, so a check is meant to come before its
// conversion. Passing a check does not guarantee a conversion: an octet of -1 passes, but
// DestinationAddress refuses it. No state is kept between calls.
constexpr std::size_t kMaxHexDigits = 8;

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Hexadecimal digits only, at least one, at most eight once leading zeros are left out.
std::optional<std::uint32_t> HexDigitsValue(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    std::size_t significant = 0;
    for (const char c : digits) {
        const auto digit = HexDigitValue(c);
        if (!digit) {
            return std::nullopt;
        }
        // Leading zeros are skipped before counting, so 00000000FF has two significant digits and
        // gives 255, while a text of zeros alone gives 0.
        if (significant == 0 && *digit == 0) {
            continue;
        }
        // Stopping at the ninth significant digit keeps the shift below from pushing bits out of
        // the 32-bit value.
        if (++significant > kMaxHexDigits) {
            return std::nullopt;
        }
        value = value << 4 | *digit;
    }
    return value;
}

}  // namespace

// Works from left to right: spaces, one sign, an optional prefix, then digits to the very end. A
// second sign, or a space after the sign, reaches the digit tests and is refused there.
std::optional<std::int32_t> IntegerTextValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::string_view rest = text.substr(i);
    std::size_t prefix = 0;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        prefix = 1;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        prefix = 2;
    }
    if (prefix != 0) {
        // A prefix with nothing behind it leaves an empty text, which is refused. Eight digits
        // fill the sign bit too: $FFFFFFFF is -1, and -$FFFFFFFF is 1.
        const auto bits = HexDigitsValue(rest.substr(prefix));
        if (!bits) {
            return std::nullopt;
        }
        // The 32 bits are the value; the sign applies afterwards and wraps, as the hardware's
        // own arithmetic would: -$80000000 stays -2147483648.
        return static_cast<std::int32_t>(negative ? 0U - *bits : *bits);
    }
    if (rest.empty()) {
        return std::nullopt;
    }
    constexpr std::int64_t kLargestMagnitude = 2147483648;  // of -2147483648
    std::int64_t magnitude = 0;
    for (const char c : rest) {
        if (!IsDecimalDigit(c)) {
            return std::nullopt;
        }
        magnitude = magnitude * 10 + (c - '0');
        // Testing after each digit keeps the 64-bit magnitude far from overflow, however long the
        // text is.
        if (magnitude > kLargestMagnitude) {
            return std::nullopt;
        }
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // The loop admits 2147483648 for the sake of the negative end of the range; without a minus
    // sign it is one too large and is refused here.
    if (value > 2147483647) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

bool IsNumber(std::string_view text) {
    return IntegerTextValue(text).has_value();
}

bool IsHexNumber(std::string_view text) {
    return HexDigitsValue(text).has_value();
}

namespace {

std::string ConversionMessage(std::string_view text) {
    std::string message = "'";
    message += text;
    message += "' is not a valid integer value";
    return message;
}

}  // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error(ConversionMessage(text)) {}

// Takes a finished message, so that a derived error is not wrapped in the integer wording of the
// public constructor.
ConversionError::ConversionError(Message message) : std::runtime_error(message.text) {}

AddressError::AddressError(std::string_view typed)
    : ConversionError(Message{"'" + std::string(typed) + "' is not a valid IPv4 address"}) {}

std::int32_t ValueOfIntegerText(std::string_view text) {
    const auto value = IntegerTextValue(text);
    if (!value) {
        throw ConversionError(text);
    }
    return *value;
}

std::uint32_t ValueOfHexText(std::string_view text) {
    const auto value = HexDigitsValue(text);
    if (!value) {
        throw ConversionError(text);
    }
    return *value;
}

std::array<std::uint8_t, 2> TwoByteValue(std::int32_t value) {
    // Division truncates toward zero in C++ as the rule wants; the low eight bits of a negative
    // number are those of its two's complement, which the unsigned conversion gives.
    const auto low = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) & 0xFFU);
    // Division and a right shift differ for negative values: -5 / 256 is 0, giving FB 00, where an
    // arithmetic shift would give FF as the high byte. -300 gives D4 FF.
    const auto high = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value / 256) & 0xFFU);
    return {low, high};
}

std::string_view TrimBlanks(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be
    // negative there and be trimmed as blanks.
    while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) {
        ++first;
    }
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) {
        --last;
    }
    return text.substr(first, last - first);
}

namespace {

CheckFailure Failure(std::string_view message, FieldBox field, FieldAction action) {
    return CheckFailure{std::string(message), field, action};
}

}  // namespace

CheckResult CheckNumberField(FieldBox field, std::string_view text, std::int64_t limit,
                             const NumberFieldMessages& messages) {
    // Tested first because the parser refuses an empty text as well, which would bring up the
    // wrong message. Trimming drops tabs, but the parser skips only spaces, so a tab before a 5 is
    // not empty and still no number.
    if (TrimBlanks(text).empty()) {
        return Failure(messages.empty, field, FieldAction::Empty);
    }
    // The text as typed, not the trimmed one: a trailing space makes it no number.
    const auto value = IntegerTextValue(text);
    if (!value) {
        return Failure(messages.notNumber, field, FieldAction::SelectAll);
    }
    if (*value > limit) {
        return Failure(messages.aboveLimit, field, FieldAction::SelectAll);
    }
    return std::nullopt;
}

CheckResult CheckHexNumberField(FieldBox field, std::string_view text,
                                const HexFieldMessages& messages) {
    if (TrimBlanks(text).empty()) {
        return Failure(messages.empty, field, FieldAction::Empty);
    }
    if (!IsHexNumber(text)) {
        return Failure(messages.notHex, field, FieldAction::SelectAll);
    }
    return std::nullopt;
}

CheckResult CheckMachineNo(std::string_view machine) {
    return CheckNumberField(Field::MachineNumber, machine, 65535, kMachineNoMessages);
}

CheckResult CheckDestinationOctets(const std::array<std::string, 4>& octets) {
    for (std::size_t i = 0; i < octets.size(); ++i) {
        // The index travels in the FieldBox, so the failure points at the very octet box to
        // select.
        if (auto failure =
                CheckNumberField({Field::DestinationAddress, i}, octets[i], 255, kOctetMessages)) {
            return failure;
        }
    }
    return std::nullopt;
}

CheckResult CheckRelayTime(std::string_view relayTime) {
    return CheckNumberField(Field::RelayTime, relayTime, 65535, kRelayTimeMessages);
}

CheckResult CheckReaderCommand(const Addressing& addressing) {
    if (auto failure = CheckMachineNo(addressing.machine)) {
        return failure;
    }
    // Checked also when broadcasting, although the octets then go unused.
    return CheckDestinationOctets(addressing.octets);
}

// The order decides which message appears when several fields are wrong: relay time, then machine
// number, then octets.
CheckResult CheckRelayCommand(std::string_view relayTime, const Addressing& addressing) {
    if (auto failure = CheckRelayTime(relayTime)) {
        return failure;
    }
    return CheckReaderCommand(addressing);
}

Ipv4Address DestinationAddress(const Addressing& addressing) {
    if (addressing.broadcast) {
        return kBroadcast;
    }
    // Formed from the values, not joined from the texts: an address parser would read "010" as
    // octal and refuse " 1" or "$FF", all of which the checks let through.
    Ipv4Address::Octets octets{};
    std::string typed;
    bool outside = false;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const std::int32_t octet = ValueOfIntegerText(addressing.octets[i]);
        if (i != 0) {
            typed += '.';
        }
        outside = outside || octet < 0 || octet > 255;
        octets[i] = static_cast<std::uint8_t>(octet);
        typed += addressing.octets[i];
    }
    if (outside) {
        throw AddressError(typed);
    }
    return Ipv4Address(octets);
}

namespace {

std::uint16_t TwoByteNumber(std::int32_t value) {
    const auto bytes = TwoByteValue(value);
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

ReaderTarget TargetOf(const Addressing& addressing) {
    return ReaderTarget{MachineNumberOf(addressing.machine), DestinationAddress(addressing)};
}

}  // namespace

std::uint16_t MachineNumberOf(std::string_view machine) {
    return TwoByteNumber(ValueOfIntegerText(machine));
}

Checked<ReaderTarget> ReadReaderCommand(const Addressing& addressing) {
    if (auto failure = CheckReaderCommand(addressing)) {
        return {std::move(failure), {}};
    }
    return {std::nullopt, TargetOf(addressing)};
}

Checked<RelayTarget> ReadRelayCommand(std::string_view relayTime, const Addressing& addressing) {
    if (auto failure = CheckRelayCommand(relayTime, addressing)) {
        return {std::move(failure), {}};
    }
    return {std::nullopt, {TargetOf(addressing), TwoByteNumber(ValueOfIntegerText(relayTime))}};
}

Ipv4Address DirectAddress(const Addressing& addressing) {
    Addressing direct = addressing;
    direct.broadcast = false;
    return DestinationAddress(direct);
}

namespace {

constexpr std::size_t kPasswordLength = 6;

}  // namespace

CheckResult CheckAdminPasswordCommand(const Addressing& addressing, std::string_view password) {
    if (auto failure = CheckReaderCommand(addressing)) {
        return failure;
    }
    // Counts characters rather than bytes, so two three-byte characters are two, not six. Whether
    // they are hexadecimal digits is left to PasswordPairs.
    if (Utf8Characters(password).size() < kPasswordLength) {
        return CheckFailure{std::string(kPasswordTooShortMessage), Field::AdminPassword,
                            FieldAction::Focus};
    }
    return std::nullopt;
}

Checked<AdminPasswordTarget> ReadAdminPasswordCommand(const Addressing& addressing,
                                                      std::string_view password) {
    if (auto failure = CheckAdminPasswordCommand(addressing, password)) {
        return {std::move(failure), {}};
    }
    AdminPasswordTarget target;
    target.reader = TargetOf(addressing);
    target.password = PasswordPairs(password);
    return {std::nullopt, target};
}

Checked<ReaderTarget> ReadDirectReaderCommand(const Addressing& addressing) {
    if (auto failure = CheckReaderCommand(addressing)) {
        return {std::move(failure), {}};
    }
    return {std::nullopt,
            ReaderTarget{MachineNumberOf(addressing.machine), DirectAddress(addressing)}};
}

std::array<std::uint8_t, 3> PasswordPairs(std::string_view password) {
    const std::vector<std::string_view> characters = Utf8Characters(password);
    std::array<std::uint8_t, 3> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        std::string pair;
        for (std::size_t k = 2 * i; k < 2 * i + 2 && k < characters.size(); ++k) {
            pair += characters[k];
        }
        // Both tests are needed: a lone 5 is a hexadecimal number but no pair, and a single
        // two-byte character has the right size but no digits.
        if (pair.size() != 2 || !IsHexNumber(pair)) {
            throw ConversionError("$" + pair);
        }
        pairs[i] = static_cast<std::uint8_t>(ValueOfHexText(pair));
    }
    return pairs;
}

std::array<std::uint8_t, 6> ClockTextBytes(const ClockTexts& texts) {
    // Keeps the low eight bits without a range test: 300 gives 44 and -1 gives 255.
    const auto low = [](const std::string& text) {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ValueOfIntegerText(text)) &
                                         0xFFU);
    };
    // Converted in the order the datagram carries them, second first.
    const std::uint8_t second = low(texts.second);
    const std::uint8_t minute = low(texts.minute);
    const std::uint8_t hour = low(texts.hour);
    const std::uint8_t day = low(texts.day);
    const std::uint8_t month = low(texts.month);
    const std::uint8_t year = low(texts.year);
    return {year, month, day, hour, minute, second};
}

CheckResult CheckHostPort(std::string_view port) {
    const auto value = IntegerTextValue(port);
    // One message covers every failure, an empty text included. Unlike CheckNumberField, this has
    // a lower bound.
    if (!value || *value > 65535 || *value <= 0) {
        return CheckFailure{std::string(kWrongPortMessage), Field::HostPort,
                            FieldAction::SelectAll};
    }
    return std::nullopt;
}

std::uint16_t HostPortValue(std::string_view port) {
    const std::int32_t value = ValueOfIntegerText(port);
    // The range is tested again because the cast would turn 65536 into port 0.
    if (value <= 0 || value > 65535) {
        throw ConversionError(port);
    }
    return static_cast<std::uint16_t>(value);
}

std::string PortTakenMessage(std::string_view port) {
    return "读卡器专用UDP协议端口[" + std::string(port) + "]已被其他程序占用，请尝试其他端口！";
}

}  // namespace t55::core
