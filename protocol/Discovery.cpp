// Reader discovery: requests, parameter reports and the reader-table texts made from them.
#include "protocol/Discovery.h"

#include <ctime>
#include <utility>

#include "core/HexText.h"
#include "core/Ipv4Address.h"
#include "protocol/Codes.h"

namespace t55::protocol {

namespace {

// Builds the two discovery requests and turns the two parameter reports into rows of text for the
// reader table. A decoder settles the time of reception, a row builder picks the fields out of the
// receive buffer by offset, and the finished row joins the effects as a ReaderEffect. Address, MAC
// and serial bytes are first copied into arrays of fixed length, which lets the compiler check the
// length the formatters ask for. The reports keep the machine number, target host and serial at
// different offsets, so each builder must use its own set.
template <std::size_t N>
std::array<std::uint8_t, N> Take(const ReceiveBuffer& buffer, std::size_t offset) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] = buffer.Byte(offset + i);
    }
    return bytes;
}

// Padded groups joined by a separator, as serials are shown.
std::string PaddedGroups(std::span<const std::uint8_t> bytes, char separator) {
    std::string text;
    // Three digits and a separator for each byte, one character more than needed: four serial
    // bytes fill 15 of 16.
    text.reserve(bytes.size() * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            text.push_back(separator);
        }
        text += PaddedDecimal(bytes[i], 3);
    }
    return text;
}

}  // namespace

TimeOfDay LocalTimeOfDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    // The two platform calls take their arguments in opposite order. Both fill the caller's
    // struct, whereas std::localtime may hand out storage shared between threads.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
}

std::vector<std::uint8_t> EncodeSearchReaders() {
    return {ToByte(CommandCode::SearchReaders)};
}

std::vector<std::uint8_t> EncodeRequestGatewayParams() {
    return {ToByte(CommandCode::RequestGatewayParams)};
}

std::string PaddedDecimal(std::uint32_t value, int width) {
    std::string digits = std::to_string(value);
    // A negative width counts as 0, since casting it directly would ask for a huge number of
    // zeros. The width is a minimum: 7 at width 5 gives "00007", while 12345 at width 3 is left
    // whole.
    if (const auto wanted = static_cast<std::size_t>(width < 0 ? 0 : width);
        digits.size() < wanted) {
        digits.insert(0, wanted - digits.size(), '0');
    }
    return digits;
}

std::string OctetsText(std::span<const std::uint8_t, 4> octets) {
    return core::Ipv4Address{octets[0], octets[1], octets[2], octets[3]}.PaddedText();
}

std::string MacText(std::span<const std::uint8_t, 6> mac) {
    std::string text;
    // Six pairs of digits and five dashes make 17 characters.
    text.reserve(17);
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i != 0) {
            text.push_back('-');
        }
        core::AppendHexByte(text, mac[i], core::HexCase::Upper);
    }
    return text;
}

std::string SerialText(std::span<const std::uint8_t, 4> serial) {
    return PaddedGroups(serial, '-');
}

std::string TimeText(const TimeOfDay& time) {
    auto two = [](int value) {
        // A negative part is shown as 00; cast unchanged, -1 would print as 4294967295.
        return PaddedDecimal(static_cast<std::uint32_t>(value < 0 ? 0 : value), 2);
    };
    return two(time.hour) + ':' + two(time.minute) + ':' + two(time.second);
}

core::ReaderRow ReaderParamsRow(const ReceiveBuffer& buffer, const TimeOfDay& time) {
    namespace f = readerParams;
    namespace c = core::column;
    core::ReaderRow row;
    // Five digits hold the largest 16-bit value, 65535, so the column keeps one width.
    row[c::kMachineNo] = PaddedDecimal(buffer.U16(f::kMachineNo), 5);
    row[c::kReaderIp] = OctetsText(Take<4>(buffer, f::kReaderAddress));
    row[c::kMask] = OctetsText(Take<4>(buffer, f::kMask));
    // Port, parameter bits, gateway, gateway MAC, target-host MAC and flags stay empty: an empty
    // gateway column is how the network actions tell an older model's row.
    row[c::kTargetHostIp] = OctetsText(Take<4>(buffer, f::kTargetHost));
    row[c::kSerial] = SerialText(Take<4>(buffer, f::kSerial));
    row[c::kTime] = TimeText(time);
    return row;
}

core::ReaderRow ReaderGatewayParamsRow(const ReceiveBuffer& buffer, const TimeOfDay& time) {
    namespace f = gatewayParams;
    namespace c = core::column;
    core::ReaderRow row;
    row[c::kMachineNo] = PaddedDecimal(buffer.U16(f::kMachineNo), 5);
    row[c::kReaderIp] = OctetsText(Take<4>(buffer, f::kReaderAddress));
    row[c::kMask] = OctetsText(Take<4>(buffer, f::kMask));
    row[c::kPort] = PaddedDecimal(buffer.U16(f::kPort), 5);
    // Written without padding, as the search flags are, unlike the port and machine number.
    row[c::kParamBits] = std::to_string(buffer.Byte(f::kParamBits));
    row[c::kGatewayIp] = OctetsText(Take<4>(buffer, f::kGateway));
    row[c::kGatewayMac] = MacText(Take<6>(buffer, f::kGatewayMac));
    row[c::kTargetHostIp] = OctetsText(Take<4>(buffer, f::kTargetHost));
    row[c::kTargetHostMac] = MacText(Take<6>(buffer, f::kTargetHostMac));
    row[c::kSearchFlags] = std::to_string(buffer.Byte(f::kSearchFlags));
    row[c::kSerial] = SerialText(Take<4>(buffer, f::kSerial));
    row[c::kTime] = TimeText(time);
    return row;
}

void DecodeReaderParams(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out) {
    // A set receivedAt wins, so a datagram handled late still shows when it arrived.
    out.emplace_back(
        ReaderEffect{ReaderParamsRow(buffer, inputs.receivedAt.value_or(LocalTimeOfDay()))});
}

void DecodeReaderGatewayParams(const ReceiveBuffer& buffer, const DecodeInputs& inputs,
                               Effects& out) {
    // The report's length is not checked here. One cut after 35 bytes still makes a full row, with
    // the serial read from the zero-filled buffer as 000-000-000-000.
    out.emplace_back(
        ReaderEffect{ReaderGatewayParamsRow(buffer, inputs.receivedAt.value_or(LocalTimeOfDay()))});
}

}  // namespace t55::protocol
