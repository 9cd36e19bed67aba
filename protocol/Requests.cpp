// The main window's commands from the operator's texts.
#include "protocol/Requests.h"

#include "protocol/ClockPassword.h"

namespace t55::protocol {
namespace {

// Turns the operator's input into either a refusal or an addressed datagram. Each request function
// runs its core check first and returns a failure through Refused, with an empty Outgoing, before
// anything is converted or encoded. Otherwise it converts the machine number and its other input,
// lets an encoder build the bytes and pairs them with the destination in To. Nothing is sent and
// no state is kept here.
Request Refused(core::CheckFailure failure) {
    return Request{std::move(failure), {}};
}

Request To(core::Ipv4Address address, std::vector<std::uint8_t> bytes) {
    return Request{std::nullopt,
                   Outgoing{.address = address, .bytes = std::move(bytes), .port = kReaderPort}};
}

}  // namespace

Request BeepRequest(const core::Addressing& addressing, int soundPosition) {
    const auto target = core::ReadReaderCommand(addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    return To(target.value.destination,
              EncodeBeep(MachineBytesOf(target.value.machine), SoundNumber(soundPosition)));
}

Request RelayRequest(const core::Addressing& addressing, RelayAction action, int relayPosition,
                     std::string_view relayTime) {
    const auto target = core::ReadRelayCommand(relayTime, addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    return To(
        target.value.reader.destination,
        EncodeRelay(MachineBytesOf(target.value.reader.machine),
                    RelayActionByte(action, relayPosition), MachineBytesOf(target.value.time)));
}

Request ShowTextRequest(const core::Addressing& addressing, TextLayout layout, bool soundTicked,
                        int soundPosition, std::string_view text) {
    const auto target = core::ReadReaderCommand(addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    const MachineBytes machine = MachineBytesOf(target.value.machine);
    const std::uint8_t sound = DisplaySound(soundTicked, soundPosition);
    std::vector<std::uint8_t> bytes;
    switch (layout) {
        case TextLayout::TwoLine: bytes = EncodeShowText2(machine, sound, text); break;
        case TextLayout::FourLine: bytes = EncodeShowText4(machine, sound, text); break;
        case TextLayout::FourLineLegacy: bytes = EncodeShowText4Legacy(machine, sound, text); break;
    }
    return To(target.value.destination, std::move(bytes));
}

Request StandbyTextsRequest(const core::Addressing& addressing, DisplayKind kind,
                            std::string_view powerOn, std::string_view standby,
                            const WriteGuard& guard) {
    const auto target = core::ReadReaderCommand(addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    return To(target.value.destination, EncodeStandbyTexts(MachineBytesOf(target.value.machine),
                                                           kind, powerOn, standby, guard));
}

Request ReadClockRequest(const core::Addressing& addressing) {
    // Never broadcast: the octets whatever the box says.
    const auto target = core::ReadDirectReaderCommand(addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    return To(target.value.destination, EncodeReadClock(MachineBytesOf(target.value.machine)));
}

Request SetClockRequest(const core::Addressing& addressing, const core::ClockTexts& clock,
                        const WriteGuard& guard) {
    const auto target = core::ReadReaderCommand(addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    const auto values = core::ClockTextBytes(clock);
    const ClockBytes bytes{values[0], values[1], values[2], values[3], values[4], values[5]};
    return To(target.value.destination,
              EncodeSetClock(MachineBytesOf(target.value.machine), bytes, guard));
}

Request AdminPasswordRequest(const core::Addressing& addressing, std::string_view password,
                             const WriteGuard& guard) {
    const auto target = core::ReadAdminPasswordCommand(addressing, password);
    if (target.refused) {
        return Refused(*target.refused);
    }
    const core::ReaderTarget& reader = target.value.reader;
    return To(reader.destination,
              EncodeSetAdminPassword(MachineBytesOf(reader.machine), target.value.password, guard));
}

}  // namespace t55::protocol
