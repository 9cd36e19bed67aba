// The main window's commands from the operator's texts.
#include "protocol/Requests.h"

#include "protocol/ClockPassword.h"

namespace t55::protocol {
namespace {

Request Refused(core::CheckFailure failure) {
    return Request{std::move(failure), {}};
}

Request To(core::Ipv4Address address, std::vector<std::uint8_t> bytes) {
    return Request{std::nullopt, Outgoing{address, std::move(bytes)}};
}

}  // namespace

Request BeepRequest(const core::Addressing& addressing, int soundPosition) {
    if (auto failure = core::CheckReaderCommand(addressing)) {
        return Refused(std::move(*failure));
    }
    return To(core::DestinationAddress(addressing),
              EncodeBeep(core::MachineNoBytes(addressing.machine), SoundNumber(soundPosition)));
}

Request RelayRequest(const core::Addressing& addressing, RelayAction action, int relayPosition,
                     std::string_view relayTime) {
    if (auto failure = core::CheckRelayCommand(relayTime, addressing)) {
        return Refused(std::move(*failure));
    }
    const auto time = core::TwoByteValue(core::ValueOfIntegerText(relayTime));
    return To(core::DestinationAddress(addressing),
              EncodeRelay(core::MachineNoBytes(addressing.machine),
                          RelayActionByte(action, relayPosition), time));
}

Request ShowTextRequest(const core::Addressing& addressing, TextLayout layout, bool soundTicked,
                        int soundPosition, std::string_view text) {
    if (auto failure = core::CheckReaderCommand(addressing)) {
        return Refused(std::move(*failure));
    }
    const MachineBytes machine = core::MachineNoBytes(addressing.machine);
    const std::uint8_t sound = DisplaySound(soundTicked, soundPosition);
    std::vector<std::uint8_t> bytes;
    switch (layout) {
        case TextLayout::TwoLine: bytes = EncodeShowText2(machine, sound, text); break;
        case TextLayout::FourLine: bytes = EncodeShowText4(machine, sound, text); break;
        case TextLayout::FourLineLegacy: bytes = EncodeShowText4Legacy(machine, sound, text); break;
    }
    return To(core::DestinationAddress(addressing), std::move(bytes));
}

Request StandbyTextsRequest(const core::Addressing& addressing, DisplayKind kind,
                            std::string_view powerOn, std::string_view standby,
                            const WriteGuard& guard) {
    if (auto failure = core::CheckReaderCommand(addressing)) {
        return Refused(std::move(*failure));
    }
    return To(core::DestinationAddress(addressing),
              EncodeStandbyTexts(core::MachineNoBytes(addressing.machine), kind, powerOn, standby,
                                 guard));
}

Request ReadClockRequest(const core::Addressing& addressing) {
    if (auto failure = core::CheckReaderCommand(addressing)) {
        return Refused(std::move(*failure));
    }
    return To(core::DirectAddress(addressing),
              EncodeReadClock(core::MachineNoBytes(addressing.machine)));
}

Request SetClockRequest(const core::Addressing& addressing, const core::ClockTexts& clock,
                        const WriteGuard& guard) {
    if (auto failure = core::CheckReaderCommand(addressing)) {
        return Refused(std::move(*failure));
    }
    const auto values = core::ClockTextBytes(clock);
    const ClockBytes bytes{values[0], values[1], values[2], values[3], values[4], values[5]};
    return To(core::DestinationAddress(addressing),
              EncodeSetClock(core::MachineNoBytes(addressing.machine), bytes, guard));
}

Request AdminPasswordRequest(const core::Addressing& addressing, std::string_view password,
                             const WriteGuard& guard) {
    if (auto failure = core::CheckAdminPasswordCommand(addressing, password)) {
        return Refused(std::move(*failure));
    }
    return To(core::DestinationAddress(addressing),
              EncodeSetAdminPassword(core::MachineNoBytes(addressing.machine),
                                     core::PasswordPairs(password), guard));
}

}  // namespace t55::protocol
