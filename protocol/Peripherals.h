// The reader's buzzer, relays and display: cmdBeep, cmdRelay, the display texts cmdShowText2,
// cmdShowText4 and cmdShowText4Legacy, and the stored power-on and standby texts
// cmdSetStandbyTexts. Every message starts with its code and the machine number, low byte first.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/Conventions.h"

namespace t55::protocol {

// The machine number as its two datagram bytes, low byte first.
using MachineBytes = std::array<std::uint8_t, 2>;
constexpr MachineBytes MachineBytesOf(std::uint16_t machine) {
    return {static_cast<std::uint8_t>(machine & 0xFFU), static_cast<std::uint8_t>(machine >> 8)};
}

// Where every message of the family keeps its machine number.
namespace command {
inline constexpr std::size_t kCode = 0;
inline constexpr std::size_t kMachineNo = 1;  // 2 bytes, low byte first
inline constexpr std::size_t kSize = 3;       // the common start
}  // namespace command

// A command's bytes at their full `size`, zero, starting with the code and the machine number.
std::vector<std::uint8_t> CommandStart(CommandCode code, MachineBytes machine, std::size_t size);
// Copies `field` into `bytes` from `offset` on; the caller has sized `bytes` for it.
void PutField(std::vector<std::uint8_t>& bytes, std::size_t offset,
              std::span<const std::uint8_t> field);

// The sound lists of the buzzer and of the display texts: the sound number is the position of
// the selected entry.
inline constexpr std::array<std::string_view, 12> kSoundEntries{
    "短滴一声", "短滴两声", "短滴三声", "长鸣一声", "长鸣两声", "长鸣三声",
    "一长一短", "一长两短", "一长三短", "两长一短", "两长两短", "两长三短"};
// No sound: a display text without the sound box ticked, or a list with no selected entry.
inline constexpr std::uint8_t kNoSound = 0xFF;

// The sound number of a list position: the position itself, or kNoSound for -1 (nothing
// selected). Positions run from -1 to 11; other values are the caller's fault.
std::uint8_t SoundNumber(int position);
// The sound played with a display text: kNoSound when the sound box is not ticked.
std::uint8_t DisplaySound(bool soundTicked, int position);

// The relay list: position 0 is every relay, 1 to 8 the relays of those numbers.
inline constexpr std::array<std::string_view, 9> kRelayEntries{
    "全部继电器", "1号继电器", "2号继电器", "3号继电器", "4号继电器",
    "5号继电器",  "6号继电器", "7号继电器", "8号继电器"};

enum class RelayAction { Open, Close };

// The high half of byte 3 of cmdRelay says what to do; the low half names the relay (0: all).
inline constexpr std::uint8_t kRelayOpenAction = 0xF0;
inline constexpr std::uint8_t kRelayCloseAction = 0xE0;
inline constexpr std::uint8_t kRelayActionMask = 0xF0;

// Byte 3 of cmdRelay: kRelayOpenAction or kRelayCloseAction plus the relay number; no selection
// (-1) addresses every relay like position 0. Positions run from -1 to 8.
std::uint8_t RelayActionByte(RelayAction action, int position);

namespace beep {
inline constexpr std::size_t kSound = 3;
inline constexpr std::size_t kSize = 4;
}  // namespace beep

namespace relay {
inline constexpr std::size_t kAction = 3;
inline constexpr std::size_t kTime = 4;  // 2 bytes, units of 20 ms; 65535 keeps it open
inline constexpr std::size_t kSize = 6;
inline constexpr std::uint16_t kPermanent = 65535;
}  // namespace relay

namespace showText {
inline constexpr std::size_t kSound = 3;
inline constexpr std::size_t kFixed = 4;  // always kFixedValue
inline constexpr std::uint8_t kFixedValue = 20;
inline constexpr std::size_t kText = 5;
inline constexpr std::size_t kWidth2 = 34;  // two-line display
inline constexpr std::size_t kSize2 = kText + kWidth2;
inline constexpr std::size_t kWidth4 = 72;  // four-line display
inline constexpr std::size_t kSize4 = kText + kWidth4;
}  // namespace showText

// Byte 3 of cmdSetStandbyTexts: the display kind, which decides the layout.
enum class DisplayKind : std::uint8_t { TwoLine = 0x00, FourLine = 0x01 };

namespace standby {
inline constexpr std::size_t kKind = 3;
inline constexpr std::size_t kPowerOn = 4;
// Two-line readers.
inline constexpr std::size_t kPowerOnWidth2 = 34;
inline constexpr std::size_t kStandby2 = 38;
inline constexpr std::size_t kStandbyWidth2 = 34;
inline constexpr std::size_t kGuard2 = 72;
inline constexpr std::size_t kSize2 = 76;
// Four-line readers.
inline constexpr std::size_t kPowerOnWidth4 = 72;
inline constexpr std::size_t kStandby4 = 76;
inline constexpr std::size_t kStandbyWidth4 = 36;
inline constexpr std::size_t kGuard4 = 112;
inline constexpr std::size_t kSize4 = 116;
}  // namespace standby

// cmdBeep, 4 bytes.
std::vector<std::uint8_t> EncodeBeep(MachineBytes machine, std::uint8_t sound);
// cmdRelay, 6 bytes; `time` by the two-byte rule.
std::vector<std::uint8_t> EncodeRelay(MachineBytes machine, std::uint8_t action,
                                      std::array<std::uint8_t, 2> time);
// cmdShowText2, 39 bytes: also the reply of the card results.
std::vector<std::uint8_t> EncodeShowText2(MachineBytes machine, std::uint8_t sound,
                                          std::string_view text);
// cmdShowText4, 77 bytes.
std::vector<std::uint8_t> EncodeShowText4(MachineBytes machine, std::uint8_t sound,
                                          std::string_view text);
// cmdShowText4Legacy, 77 bytes: cmdShowText4 under CommandCode::ShowTextLegacy.
std::vector<std::uint8_t> EncodeShowText4Legacy(MachineBytes machine, std::uint8_t sound,
                                                std::string_view text);
// cmdSetStandbyTexts for a two-line reader (76 bytes) or a four-line one (116 bytes).
std::vector<std::uint8_t> EncodeStandbyTexts(MachineBytes machine, DisplayKind kind,
                                             std::string_view powerOn, std::string_view standby,
                                             const WriteGuard& guard);

}  // namespace t55::protocol
