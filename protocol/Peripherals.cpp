// Buzzer, relays, display texts and stored standby texts.
#include "protocol/Peripherals.h"

#include <algorithm>

#include "protocol/GbkText.h"

namespace t55::protocol {
namespace {

// Builds complete datagrams as byte vectors. Every encoder begins with CommandStart, which
// allocates the full size at once and zeroes it, and then writes its fields by offset, so bytes
// that are not written stay 0 and nothing is appended later. The display-text encoders share
// ShowText and differ in command code and text width. SoundNumber, DisplaySound and
// RelayActionByte turn list positions into the bytes that callers hand to the encoders.
std::vector<std::uint8_t> ShowText(CommandCode code, MachineBytes machine, std::uint8_t sound,
                                   std::string_view text, std::size_t width) {
    auto bytes = CommandStart(code, machine, showText::kText + width);
    bytes[showText::kSound] = sound;
    bytes[showText::kFixed] = showText::kFixedValue;
    // The text is the last field, so a fitted text longer than `width` would be written past the
    // end of the vector.
    PutField(bytes, showText::kText, FitText(text, width));
    return bytes;
}

}  // namespace

// `size` must be at least command::kSize, because the three writes below are not bounds-checked.
std::vector<std::uint8_t> CommandStart(CommandCode code, MachineBytes machine, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[command::kCode] = ToByte(code);
    bytes[command::kMachineNo] = machine[0];
    bytes[command::kMachineNo + 1] = machine[1];
    return bytes;
}

void PutField(std::vector<std::uint8_t>& bytes, std::size_t offset,
              std::span<const std::uint8_t> field) {
    // Overwrites in place and never grows the vector: offset plus field size must stay within
    // bytes.size().
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::uint8_t SoundNumber(int position) {
    return position < 0 ? kNoSound : static_cast<std::uint8_t>(position);
}

std::uint8_t DisplaySound(bool soundTicked, int position) {
    return soundTicked ? SoundNumber(position) : kNoSound;
}

std::uint8_t RelayActionByte(RelayAction action, int position) {
    const std::uint8_t base = action == RelayAction::Open ? kRelayOpenAction : kRelayCloseAction;
    // The mask keeps the number in the low half so that it cannot carry into the action: Close
    // with position 8 gives 0xE0 + 8 = 0xE8.
    return position <= 0 ? base : static_cast<std::uint8_t>(base + (position & 0x0F));
}

std::vector<std::uint8_t> EncodeBeep(MachineBytes machine, std::uint8_t sound) {
    auto bytes = CommandStart(CommandCode::Beep, machine, beep::kSize);
    bytes[beep::kSound] = sound;
    return bytes;
}

std::vector<std::uint8_t> EncodeRelay(MachineBytes machine, std::uint8_t action,
                                      std::array<std::uint8_t, 2> time) {
    auto bytes = CommandStart(CommandCode::Relay, machine, relay::kSize);
    bytes[relay::kAction] = action;
    // Both bytes are copied in the order given, so the caller settles the byte order.
    bytes[relay::kTime] = time[0];
    bytes[relay::kTime + 1] = time[1];
    return bytes;
}

std::vector<std::uint8_t> EncodeShowText2(MachineBytes machine, std::uint8_t sound,
                                          std::string_view text) {
    return ShowText(CommandCode::ShowText, machine, sound, text, showText::kWidth2);
}

std::vector<std::uint8_t> EncodeShowText4(MachineBytes machine, std::uint8_t sound,
                                          std::string_view text) {
    return ShowText(CommandCode::ShowText, machine, sound, text, showText::kWidth4);
}

std::vector<std::uint8_t> EncodeShowText4Legacy(MachineBytes machine, std::uint8_t sound,
                                                std::string_view text) {
    return ShowText(CommandCode::ShowTextLegacy, machine, sound, text, showText::kWidth4);
}

std::vector<std::uint8_t> EncodeStandbyTexts(MachineBytes machine, DisplayKind kind,
                                             std::string_view powerOn, std::string_view standby,
                                             const WriteGuard& guard) {
    // The fields adjoin without gaps, so a changed width moves everything behind it: 4 + 34 = 38
    // and 38 + 34 = 72 for two lines, 4 + 72 = 76 and 76 + 36 = 112 for four. Four bytes are left
    // for the guard in both layouts.
    const bool twoLine = kind == DisplayKind::TwoLine;
    auto bytes = CommandStart(CommandCode::SetStandbyTexts, machine,
                              twoLine ? standby::kSize2 : standby::kSize4);
    bytes[standby::kKind] = static_cast<std::uint8_t>(kind);
    PutField(bytes, standby::kPowerOn,
             FitText(powerOn, twoLine ? standby::kPowerOnWidth2 : standby::kPowerOnWidth4));
    PutField(bytes, twoLine ? standby::kStandby2 : standby::kStandby4,
             FitText(standby, twoLine ? standby::kStandbyWidth2 : standby::kStandbyWidth4));
    PutField(bytes, twoLine ? standby::kGuard2 : standby::kGuard4, guard);
    return bytes;
}

}  // namespace t55::protocol
