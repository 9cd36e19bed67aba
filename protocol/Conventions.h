// What every reader report shares: the common header and the reply address it carries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// Offsets of the common report header.
namespace header {
inline constexpr std::size_t kCode = 0;
inline constexpr std::size_t kReaderAddress = 1;  // 4 bytes, first octet first
inline constexpr std::size_t kMachineNo = 5;      // 2 bytes, low byte first
inline constexpr std::size_t kSequence = 7;       // 2 bytes, low byte first
inline constexpr std::size_t kSize = 9;
}  // namespace header

// The dotted-decimal text of the four address bytes at `offset` (1 for most reports), each octet
// in decimal without leading zeros: C0 A8 01 DA gives "192.168.1.218". Replies go there, never
// to the address the datagram came from.
std::string ReplyAddress(const ReceiveBuffer& buffer, std::size_t offset = header::kReaderAddress);

struct ReportHeader {
    std::string replyAddress;
    std::uint16_t machineNo = 0;
    std::uint16_t sequence = 0;
};

ReportHeader ReadReportHeader(const ReceiveBuffer& buffer);

// "读卡器IP地址[a.b.c.d],机号[M],数据包序号[S": how every report line shows the header, its last
// bracket left open for the line to go on.
std::string ReportHeaderText(const ReportHeader& header);
// The same text appended to `out`, for a line written in one buffer.
void AppendReportHeaderText(std::string& out, const ReportHeader& header);

// Appends a number in decimal, at least `digits` wide with leading zeros.
void AppendDecimal(std::string& out, std::uint32_t value, int digits = 1);

// A number carried low byte first, as upper-case hexadecimal with its most significant byte
// first: 9C 2E 5F 0B gives "0B5F2E9C".
std::string HighByteFirstHex(std::span<const std::uint8_t> lowFirst);

// The four bytes that close every command changing stored reader settings or card contents,
// first byte first. The value is the site's own and comes from the settings, never from here.
inline constexpr std::size_t kWriteGuardSize = 4;
using WriteGuard = std::array<std::uint8_t, kWriteGuardSize>;

}  // namespace t55::protocol
