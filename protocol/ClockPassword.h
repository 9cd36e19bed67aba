// The reader's clock and administrator password: cmdReadClock with its answer rptClock,
// cmdSetClock and cmdSetAdminPassword. Both setting commands carry an exclusive-or check byte
// over their data bytes and end with WriteGuard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/Conventions.h"
#include "protocol/Effects.h"
#include "protocol/Peripherals.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// rptClock's acknowledgement goes to this port, whatever the console's own port is.
inline constexpr std::uint16_t kClockAckPort = 39169;

namespace readClock {
inline constexpr std::size_t kSize = 3;
}  // namespace readClock

// rptClock, after the common 9-byte header. Plain numbers, one byte each, not BCD.
namespace clockReport {
inline constexpr std::size_t kSecond = 9;
inline constexpr std::size_t kMinute = 10;
inline constexpr std::size_t kHour = 11;
inline constexpr std::size_t kDay = 12;
inline constexpr std::size_t kMonth = 13;
inline constexpr std::size_t kUnread = 14;  // the console does not read it
inline constexpr std::size_t kYear = 15;    // two digits
inline constexpr std::size_t kSize = 16;
}  // namespace clockReport

namespace setClock {
inline constexpr std::size_t kSecond = 3;
inline constexpr std::size_t kMinute = 4;
inline constexpr std::size_t kHour = 5;
inline constexpr std::size_t kDay = 6;
inline constexpr std::size_t kMonth = 7;
inline constexpr std::size_t kYear = 8;
inline constexpr std::size_t kCheck = 9;  // bytes 3 to 8, exclusive or
inline constexpr std::size_t kGuard = 10;
inline constexpr std::size_t kSize = 14;
}  // namespace setClock

namespace adminPassword {
inline constexpr std::size_t kDigits = 3;  // 3 bytes: characters 1-2, 3-4, 5-6 as hexadecimal
inline constexpr std::size_t kCheck = 6;   // bytes 3 to 5, exclusive or
inline constexpr std::size_t kGuard = 7;
inline constexpr std::size_t kSize = 11;
}  // namespace adminPassword

// The clock as it travels: the low eight bits of each field's value.
struct ClockBytes {
    std::uint8_t year = 0;  // two digits
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool operator==(const ClockBytes&) const = default;
};

// The exclusive or of `bytes`; 0 for none.
std::uint8_t XorCheck(std::span<const std::uint8_t> bytes);

// cmdReadClock, 3 bytes.
std::vector<std::uint8_t> EncodeReadClock(MachineBytes machine);
// cmdSetClock, 14 bytes.
std::vector<std::uint8_t> EncodeSetClock(MachineBytes machine, const ClockBytes& clock,
                                         const WriteGuard& guard);
// cmdSetAdminPassword, 11 bytes; `packed` are the password's three character pairs, each read
// as two hexadecimal digits (so a decimal password travels as packed BCD, first digit highest).
std::vector<std::uint8_t> EncodeSetAdminPassword(MachineBytes machine,
                                                 std::array<std::uint8_t, 3> packed,
                                                 const WriteGuard& guard);

// The decoder of rptClock: the clock edits get the decimal values of bytes 15, 13, 12, 11, 10 and
// 9 without leading zeros, then cmdAck goes to the reply address at kClockAckPort. Nothing is
// tested: not the machine number, the length or the values.
void DecodeClock(const ReceiveBuffer& buffer, Effects& out);

}  // namespace t55::protocol
