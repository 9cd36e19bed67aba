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

// The texts the window's fields hold when it opens; t55ctl takes them as its defaults.
namespace startText {
inline constexpr std::string_view kMachine = "00000";  // the machine-number field
inline constexpr std::string_view kRelayTime = "300";  // 6 s
inline constexpr std::string_view kDisplayText = "欢迎使用以太网读卡器请刷卡谢谢合作";
inline constexpr std::string_view kPowerOnText = "欢迎使用以太网IC读卡器";
inline constexpr std::string_view kStandbyText2 = "请刷卡......";
// Two halves of 18 bytes.
inline constexpr std::string_view kStandbyText4 = "请刷卡...         请刷卡......      ";
inline constexpr std::string_view kClockField = "00";  // each of the six clock fields
inline constexpr std::string_view kHostPort = "39169";
// The card panel. Its password fields start with the site's card password from the settings.
inline constexpr std::string_view kCardNumber = "000000000000";  // the card-number field
inline constexpr std::string_view kConfiguration = "000880E8";   // the configuration block
// The data memo once the window is shown: 48 bytes of sample block data.
inline constexpr std::string_view kBlockData =
    "123456789012345612345678901234561234567890123456"
    "123456789012345612345678901234561234567890123456";
// The sound lists start on their first entry; the relay field shows relay 1, which counts as
// chosen until the operator picks or types something else.
inline constexpr int kSoundPosition = 0;
inline constexpr int kRelayPosition = 1;
}  // namespace startText

// The port the readers take commands on.
inline constexpr std::uint16_t kReaderPort = 39169;

// Where a command goes and what it carries.
struct Outgoing {
    core::Ipv4Address address;
    std::vector<std::uint8_t> bytes;
    std::uint16_t port = kReaderPort;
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
    FourLineLegacy,  // cmdShowText4Legacy, 72 bytes under CommandCode::ShowTextLegacy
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
