// Console state that the decoders read or change: CardBuffer and the inputs of replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace t55::protocol {

inline constexpr std::uint16_t kDefaultUdpPort = 39169;

// The main window's store of the last card number (bytes 0 to 9) and of sector data (from 10 on).
// Zero at start and kept for the life of the window.
inline constexpr std::size_t kCardBufferSize = 780;
using CardBuffer = std::array<std::uint8_t, kCardBufferSize>;

// What the decoders may change. Owned by the main window for the life of the program.
struct ConsoleState {
    CardBuffer cardBuffer{};
};

// A local time of day, 24-hour.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const TimeOfDay&) const = default;
};

// The local time now (the system's time zone).
TimeOfDay LocalTimeOfDay();

// What the decoders read from the window but never change.
struct DecodeInputs {
    // The text of the machine-number field, for replies that carry a machine number.
    std::string machineText = "00000";
    // UdpPort: the destination port of replies (the clock reply's acknowledgement excepted).
    std::uint16_t udpPort = kDefaultUdpPort;
    // When the datagram arrived, for the reader table's time column; unset means now.
    std::optional<TimeOfDay> receivedAt;
};

}  // namespace t55::protocol
