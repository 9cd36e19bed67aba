// The main window's commands from the operator's texts to the datagram and its destination:
// each runs its command's checks in their order, then converts the texts and encodes. The window
// and t55ctl both build their commands here, so they refuse and send exactly the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Validation.h"
#include "protocol/Conventions.h"
#include "protocol/Peripherals.h"

namespace t55::protocol {

// Where a command goes and what it carries; the port is the console's UdpPort.
struct Outgoing {
    std::string address;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Outgoing&) const = default;
};

// Either the first check that failed (nothing is to be sent) or the datagram. A text that is
// converted without a check of its own and holds no valid number throws core::ConversionError.
struct Request {
    core::CheckResult refused;
    Outgoing outgoing;
};

// The three display-text commands.
enum class TextLayout {
    TwoLine,         // cmdShowText2, 34 bytes of text
    FourLine,        // cmdShowText4, 72 bytes
    FourLineLegacy,  // cmdShowText4Legacy, 72 bytes under code 0x4B
};

// Positions are list positions as the window's lists give them: -1 for no selected entry.
Request BeepRequest(const core::Addressing& addressing, int soundPosition);
Request RelayRequest(const core::Addressing& addressing, RelayAction action, int relayPosition,
                     std::string_view relayTime);
Request ShowTextRequest(const core::Addressing& addressing, TextLayout layout, bool soundTicked,
                        int soundPosition, std::string_view text);
Request StandbyTextsRequest(const core::Addressing& addressing, DisplayKind kind,
                            std::string_view powerOn, std::string_view standby,
                            const WriteGuard& guard);
// Never broadcast: goes to the octets' address whatever the broadcast box says.
Request ReadClockRequest(const core::Addressing& addressing);
Request SetClockRequest(const core::Addressing& addressing, const core::ClockTexts& clock,
                        const WriteGuard& guard);
Request AdminPasswordRequest(const core::Addressing& addressing, std::string_view password,
                             const WriteGuard& guard);

}  // namespace t55::protocol
