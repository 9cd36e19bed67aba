// Reader discovery: the two one-byte requests and the two parameter reports that readers answer
// with (or send on their own when powered up), turned into reader-table rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/ReaderTable.h"
#include "protocol/ConsoleState.h"
#include "protocol/Effects.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// cmdSearchReaders: its code alone.
std::vector<std::uint8_t> EncodeSearchReaders();
// cmdRequestGatewayParams: its code alone.
std::vector<std::uint8_t> EncodeRequestGatewayParams();

// rptReaderParams, sent by models without cross-gateway support.
namespace readerParams {
inline constexpr std::size_t kReaderAddress = 1;  // 4 bytes, first octet first
inline constexpr std::size_t kMask = 5;           // 4 bytes
inline constexpr std::size_t kTargetHost = 9;     // 4 bytes
inline constexpr std::size_t kMachineNo = 13;     // 2 bytes, low byte first
inline constexpr std::size_t kSerial = 15;        // 4 bytes
inline constexpr std::size_t kSize = 19;
}  // namespace readerParams

// rptReaderGatewayParams, sent by cross-gateway models.
namespace gatewayParams {
inline constexpr std::size_t kReaderAddress = 1;   // 4 bytes
inline constexpr std::size_t kMask = 5;            // 4 bytes
inline constexpr std::size_t kPort = 9;            // 2 bytes, low byte first
inline constexpr std::size_t kMachineNo = 11;      // 2 bytes, low byte first
inline constexpr std::size_t kGateway = 13;        // 4 bytes
inline constexpr std::size_t kGatewayMac = 17;     // 6 bytes, first byte first
inline constexpr std::size_t kTargetHost = 23;     // 4 bytes
inline constexpr std::size_t kTargetHostMac = 27;  // 6 bytes
inline constexpr std::size_t kSearchFlags = 33;    // 1 byte
inline constexpr std::size_t kParamBits = 34;      // 1 byte
inline constexpr std::size_t kSerial = 35;         // 4 bytes
inline constexpr std::size_t kSize = 39;
}  // namespace gatewayParams

// The reader table's text formats.
// A number in decimal, "0" added in front up to `width` digits.
std::string PaddedDecimal(std::uint32_t value, int width);
// Four octets, each padded to three digits, joined by ".": 010.000.000.007.
std::string OctetsText(std::span<const std::uint8_t, 4> octets);
// Six bytes as two uppercase hexadecimal digits each, joined by "-": 00-1A-2B-3C-4D-5E.
std::string MacText(std::span<const std::uint8_t, 6> mac);
// Four serial bytes, each padded to three digits, joined by "-": 012-200-003-255.
std::string SerialText(std::span<const std::uint8_t, 4> serial);
// "hh:mm:ss", 24-hour, two digits each.
std::string TimeText(const TimeOfDay& time);

// The rows the two reports make, received at `time`.
core::ReaderRow ReaderParamsRow(const ReceiveBuffer& buffer, const TimeOfDay& time);
core::ReaderRow ReaderGatewayParamsRow(const ReceiveBuffer& buffer, const TimeOfDay& time);

// Decoders of ReaderParams and ReaderGatewayParams: one reader effect each, no reply. The time of
// reception is inputs.receivedAt, or the local time when that is unset.
void DecodeReaderParams(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out);
void DecodeReaderGatewayParams(const ReceiveBuffer& buffer, const DecodeInputs& inputs,
                               Effects& out);

}  // namespace t55::protocol
