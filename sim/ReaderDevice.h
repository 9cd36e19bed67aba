// What a virtual reader does with the console's commands: its buzzer, relays, display, stored
// texts, clock, administrator password, block-read setting and the card in its field, changed
// one received datagram at a time, and the clock report and card results it sends back.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/Peripherals.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderDiscovery.h"

namespace t55::sim {

// The readers' clocks run on wall-clock time without a time zone: what the host's clock shows
// where the readers stand. A caller passes the time a datagram arrived, so a test fixes it.
using LocalSeconds = std::chrono::local_seconds;
// The host's local time, now.
LocalSeconds HostLocalTime();

// The commands a reader acts on, each the value of its command code.
enum class DeviceCommand : std::uint8_t {
    Beep = protocol::ToByte(protocol::CommandCode::Beep),
    Relay = protocol::ToByte(protocol::CommandCode::Relay),
    ShowText = protocol::ToByte(protocol::CommandCode::ShowText),  // two-line or four-line layout
    ShowTextLegacy = protocol::ToByte(protocol::CommandCode::ShowTextLegacy),  // four-line layout
    StandbyTexts = protocol::ToByte(protocol::CommandCode::SetStandbyTexts),
    SetClock = protocol::ToByte(protocol::CommandCode::SetClock),
    AdminPassword = protocol::ToByte(protocol::CommandCode::SetAdminPassword),
    ReadClock = protocol::ToByte(protocol::CommandCode::ReadClock),
    SetReadBlocks = protocol::ToByte(protocol::CommandCode::SetReadBlocks),
    WriteConfig = protocol::ToByte(protocol::CommandCode::WriteConfigBlock),
    ReadBlocks = protocol::ToByte(protocol::CommandCode::ReadBlocks),
    WriteBlocks = protocol::ToByte(protocol::CommandCode::WriteBlocks),
    ChangeCardPassword = protocol::ToByte(protocol::CommandCode::ChangeCardPassword),
};

// The code a command comes under.
constexpr protocol::CommandCode CodeOf(DeviceCommand command) {
    return static_cast<protocol::CommandCode>(command);
}

// The command of a code; nullopt for a code readers do not act on.
std::optional<DeviceCommand> DeviceCommandOf(std::uint8_t code);

// The layout a text came in: the width of the display it was written for.
enum class DisplayLayout { TwoLine, FourLine };

struct DisplayState {
    std::string text;  // the last text shown, as UTF-8 (bytes GBK cannot read become U+FFFD)
    std::uint8_t sound = protocol::kNoSound;
    std::optional<DeviceCommand> shownBy;  // nullopt until a text is shown
    std::optional<DisplayLayout> layout;
    bool operator==(const DisplayState&) const = default;
};

inline constexpr std::size_t kRelayCount = 8;

struct RelayState {
    bool open = false;
    std::uint16_t time = 0;  // the last time given, units of 20 ms; relay::kPermanent: for good
    bool operator==(const RelayState&) const = default;
};

struct StandbyState {
    std::string powerOn;  // UTF-8, as stored
    std::string standby;
    std::optional<DisplayLayout> layout;  // nullopt until texts are stored
    bool operator==(const StandbyState&) const = default;
};

// How many of the latest sounds the buzzer log keeps.
inline constexpr std::size_t kBuzzerLogSize = 64;

// What a reader was told, and what it keeps between commands.
struct DeviceState {
    DisplayState display;
    std::vector<std::uint8_t> sounds;  // the latest sounds played, oldest first
    std::uint64_t soundsPlayed = 0;    // all sounds played, those dropped from the log too
    std::array<RelayState, kRelayCount> relays{};
    StandbyState standby;
    // The reader's clock is the caller's time plus this; 0 until the clock is set.
    std::chrono::seconds clockOffset{0};
    std::optional<std::array<std::uint8_t, 3>> password;  // packed as sent; nullopt until set
    std::uint16_t sequence = 0;              // the sequence number of the last report sent
    std::optional<ReadSetting> readSetting;  // nullopt until SetReadBlocks sets it
    std::optional<VirtualCard> card;         // the card in the field, if any
    bool operator==(const DeviceState&) const = default;
};

// The reader's clock as the clock report carries it: plain numbers.
struct ClockReading {
    std::uint8_t year = 0;  // two digits
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint8_t weekday = 0;  // 1 Monday to 7 Sunday
    bool operator==(const ClockReading&) const = default;
};

ClockReading ReadClock(const DeviceState& state, LocalSeconds now);

enum class Outcome {
    UnknownCode,   // not a command readers act on (an empty datagram too)
    Unaddressed,   // too short to carry a machine number
    OtherMachine,  // for another machine number
    Applied,       // done; the state shows it
    Ignored,       // meant for this reader but refused; `reason` says why
};

enum class IgnoredBecause {
    None,
    TooShort,     // shorter than the command's layout
    WriteGuard,   // the four closing bytes are not the reader's
    CheckByte,    // the exclusive-or check byte does not fit the data bytes
    Layout,       // a text layout wider than the display, or an unknown layout byte
    RelayAction,  // byte 3 names no relay action
    ClockValue,   // no date and time of 2000 to 2099
};

struct DeviceEvent {
    Outcome outcome = Outcome::UnknownCode;
    std::optional<DeviceCommand> command;  // set for Applied and Ignored
    IgnoredBecause reason = IgnoredBecause::None;
    std::string detail;                // for Ignored: a sentence naming the bytes at fault
    std::uint8_t relays = 0;           // for Relay: bit n set when relay n + 1 changed
    std::vector<std::uint8_t> answer;  // what the reader sends back: clock report, card result
    std::optional<CardOutcome> card;   // for the four card commands acted on
};

// Applies one received datagram to one reader: `reader` says who it is, `guard` is the write
// guard it expects, `state` is changed when the command is applied, `now` is when it arrived.
// No sockets and no clock of its own; bytes past the end of `datagram` are never read.
//   The machine number in bytes 1 and 2 must be the reader's, or 0 for every reader.
//   ShowText takes the four-line layout from 77 bytes on, the two-line one from 39;
//   ShowTextLegacy the four-line one. A two-line reader refuses the four-line layouts (Layout)
//   and leaves its display as it was; a four-line reader shows a two-line text, which fits.
//   SetStandbyTexts takes the layout of byte 3 (0x00 two-line, 0x01 four-line) under the same
//   rule. SetStandbyTexts, SetClock and SetAdminPassword are applied only with the reader's
//   write guard, and the last two only with a right check byte. A set time must be a real date
//   of 2000 to 2099; the clock then runs on from it.
//   A sound other than kNoSound (played by Beep or with a text) goes to the buzzer log.
//   Relays remember what they were told; a timed relay is not closed again by the simulation.
//   ReadClock is answered by the clock report, with the next sequence number.
//   SetReadBlocks and the card commands need the write guard (ReadBlocks carries none);
//   SetReadBlocks stores the read setting and is answered with status 0, the others act on the
//   card in the field and are answered with their result (see ActOnCard), whatever became of
//   the card.
// A longer datagram than its layout is read up to its layout; the rest is not looked at.
DeviceEvent ApplyDatagram(const VirtualReader& reader, const protocol::WriteGuard& guard,
                          DeviceState& state, std::span<const std::uint8_t> datagram,
                          LocalSeconds now);

// The clock report, 16 bytes: the common header with the reader's address, machine number and
// `sequence`, then second, minute, hour, day, month, weekday and year.
std::vector<std::uint8_t> EncodeClockReport(const VirtualReader& reader, std::uint16_t sequence,
                                            const ClockReading& clock);

// Why the four bytes at `offset` of a command are not the reader's write guard, naming them;
// nullopt when they are. The command holds them (its length was checked).
std::optional<std::string> WriteGuardMismatch(std::span<const std::uint8_t> datagram,
                                              std::size_t offset,
                                              const protocol::WriteGuard& guard);

// Why a command is too short for the `size` bytes of its layout, naming its code and, when given,
// the form it was read as ("0x5a (two-line) needs 39 bytes; 13 came"); nullopt when it holds
// them.
std::optional<std::string> ShortfallOf(std::span<const std::uint8_t> datagram, std::size_t size,
                                       std::string_view layout = {});

// True for no refusal; else `ignore(reason, why)` and false. The readers' command handlers test
// each of a command's conditions through it.
template <typename Reason, typename Ignore>
bool Passes(std::optional<std::string> why, Reason reason, Ignore&& ignore) {
    if (!why) {
        return true;
    }
    ignore(reason, std::move(*why));
    return false;
}

// Whether a datagram sent to `to` reaches `reader`: sent to its own address, to the limited
// broadcast 255.255.255.255, or to the broadcast address of its subnet.
bool Reaches(const VirtualReader& reader, const core::Ipv4Address& to);

}  // namespace t55::sim
