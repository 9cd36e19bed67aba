// The reader's clock and administrator password.
#include "protocol/ClockPassword.h"

#include <algorithm>

#include "protocol/CardReports.h"

namespace t55::protocol {

// The order of the bytes doesn't matter, and two equal bytes cancel out. For 12 34 56 in
// hexadecimal the check is 70.
std::uint8_t XorCheck(std::span<const std::uint8_t> bytes) {
    std::uint8_t check = 0;
    for (const std::uint8_t b : bytes) {
        check ^= b;
    }
    return check;
}

// The three bytes are the code and the machine number; unlike the two setting commands, this one
// has no check byte and no guard.
std::vector<std::uint8_t> EncodeReadClock(MachineBytes machine) {
    return CommandStart(CommandCode::ReadClock, machine, readClock::kSize);
}

std::vector<std::uint8_t> EncodeSetClock(MachineBytes machine, const ClockBytes& clock,
                                         const WriteGuard& guard) {
    auto bytes = CommandStart(CommandCode::SetClock, machine, setClock::kSize);
    bytes[setClock::kSecond] = clock.second;
    bytes[setClock::kMinute] = clock.minute;
    bytes[setClock::kHour] = clock.hour;
    bytes[setClock::kDay] = clock.day;
    bytes[setClock::kMonth] = clock.month;
    bytes[setClock::kYear] = clock.year;
    // Must follow the six assignments, since it reads the values back from the datagram. The span
    // covers bytes 3 to 8 and stops just before the check byte; the guard isn't covered.
    bytes[setClock::kCheck] = XorCheck(std::span(bytes).subspan(setClock::kSecond, 6));
    PutField(bytes, setClock::kGuard, guard);
    return bytes;
}

std::vector<std::uint8_t> EncodeSetAdminPassword(MachineBytes machine,
                                                 std::array<std::uint8_t, 3> packed,
                                                 const WriteGuard& guard) {
    auto bytes = CommandStart(CommandCode::SetAdminPassword, machine, adminPassword::kSize);
    PutField(bytes, adminPassword::kDigits, packed);
    // Computed from the digits alone, so the code, machine number and guard don't affect it.
    bytes[adminPassword::kCheck] = XorCheck(packed);
    PutField(bytes, adminPassword::kGuard, guard);
    return bytes;
}

void DecodeClock(const ReceiveBuffer& buffer, Effects& out) {
    const std::string reply = ReplyAddress(buffer);
    const auto field = [&buffer](std::size_t offset) {
        // The byte widens to an integer, so 5 gives the text "5" and not a character.
        return std::to_string(buffer.Byte(offset));
    };
    out.emplace_back(ClockEffect{{field(clockReport::kYear), field(clockReport::kMonth),
                                  field(clockReport::kDay), field(clockReport::kHour),
                                  field(clockReport::kMinute), field(clockReport::kSecond)}});
    // Built directly instead of through Acknowledge, which needs a full ReportHeader; here the
    // reply address is enough. It is appended after the clock effect, so the display update comes
    // first.
    const auto ack = BuildAck(buffer);
    out.emplace_back(SendEffect{reply, kClockAckPort, {ack.begin(), ack.end()}});
}

}  // namespace t55::protocol
