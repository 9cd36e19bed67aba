// A virtual reader's buzzer, relays, display, stored texts, clock, password and card commands.
#include "sim/ReaderDevice.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "core/HexText.h"
#include "protocol/ClockPassword.h"
#include "protocol/Codes.h"
#include "protocol/GbkText.h"
#include "protocol/LittleEndian.h"

namespace t55::sim {
namespace {

namespace cmd = protocol::command;
using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// The layout of the clock a reader can hold: two-digit years of this century.
constexpr int kCentury = 2000;

std::string ByteText(std::uint8_t value) {
    const std::array<std::uint8_t, 1> one{value};
    return "0x" + core::BytesToHex(one);
}

std::string CodeText(std::uint8_t code) {
    return ByteText(code);
}

// The span is cut without a bounds check, so the datagram must hold offset + width bytes; the
// handlers call Holds before they get here.
std::string TextOf(std::span<const std::uint8_t> datagram, std::size_t offset, std::size_t width) {
    return protocol::FromGbk(datagram.subspan(offset, width));
}

// The log keeps the latest kBuzzerLogSize sounds and drops the oldest, while soundsPlayed goes on
// counting, so the two differ once the log has been full. The "no sound" value touches neither.
void Play(DeviceState& state, std::uint8_t sound) {
    if (sound == protocol::kNoSound) {
        return;
    }
    state.sounds.push_back(sound);
    if (state.sounds.size() > kBuzzerLogSize) {
        state.sounds.erase(state.sounds.begin());
    }
    ++state.soundsPlayed;
}

// A set time, or nullopt when the bytes name no real moment a reader's clock can hold.
std::optional<LocalSeconds> SetTime(std::span<const std::uint8_t> datagram) {
    namespace f = protocol::setClock;
    const unsigned year = datagram[f::kYear];
    const unsigned hour = datagram[f::kHour];
    const unsigned minute = datagram[f::kMinute];
    const unsigned second = datagram[f::kSecond];
    // Building the date from bytes that name no real day is allowed; ok() below tells, for
    // instance for month 0 or for 30 February.
    const std::chrono::year_month_day date{std::chrono::year{kCentury + static_cast<int>(year)},
                                           std::chrono::month{datagram[f::kMonth]},
                                           std::chrono::day{datagram[f::kDay]}};
    // The year needs its own test because ok() would accept it: a byte of 150 makes 2150, a valid
    // date that a two-digit year cannot hold.
    if (year > 99 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return std::chrono::local_days{date} + hours{static_cast<int>(hour)} +
           minutes{static_cast<int>(minute)} + seconds{static_cast<int>(second)};
}

// Prints the raw bytes one by one, since they may form no date at all: month 2 and day 30 appear
// as just that.
std::string SetTimeText(std::span<const std::uint8_t> datagram) {
    namespace f = protocol::setClock;
    return "year " + std::to_string(datagram[f::kYear]) + ", month " +
           std::to_string(datagram[f::kMonth]) + ", day " + std::to_string(datagram[f::kDay]) +
           ", " + std::to_string(datagram[f::kHour]) + " h " +
           std::to_string(datagram[f::kMinute]) + " min " + std::to_string(datagram[f::kSecond]) +
           " s";
}

// Applies one command that is meant for the reader; `event` has its command set.
class Applier {
public:
    // Apart from the time, only references and a view are kept, so everything passed in must
    // outlive the object. ApplyDatagram uses it as a temporary within one statement.
    Applier(const VirtualReader& reader, const protocol::WriteGuard& guard, DeviceState& state,
            std::span<const std::uint8_t> datagram, LocalSeconds now, DeviceEvent& event)
        : reader_(reader),
          guard_(guard),
          state_(state),
          datagram_(datagram),
          now_(now),
          event_(event) {}

    // Needs event_.command to be set, as it is dereferenced without a test. The outcome starts as
    // Applied and only Ignore changes it, so a handler that refuses a command must call Ignore,
    // and do so before it touches the state.
    void Run() {
        event_.outcome = Outcome::Applied;
        switch (*event_.command) {
            case DeviceCommand::Beep: Beep(); return;
            case DeviceCommand::Relay: Relay(); return;
            case DeviceCommand::ShowText: ShowText(); return;
            case DeviceCommand::ShowTextLegacy: ShowTextLegacy(); return;
            case DeviceCommand::StandbyTexts: StandbyTexts(); return;
            case DeviceCommand::SetClock: SetClock(); return;
            case DeviceCommand::AdminPassword: AdminPassword(); return;
            case DeviceCommand::ReadClock: ReadClockCommand(); return;
            case DeviceCommand::SetReadBlocks: SetReadBlocks(); return;
            // One handler serves all four, because ReadCardCommandFields tells them apart by the
            // code byte.
            case DeviceCommand::WriteConfig:
            case DeviceCommand::ReadBlocks:
            case DeviceCommand::WriteBlocks:
            case DeviceCommand::ChangeCardPassword: CardCommand(); return;
        }
    }

private:
    // Handlers return as soon as one check fails, so the reason kept is that of the first failure.
    void Ignore(IgnoredBecause reason, std::string detail) {
        event_.outcome = Outcome::Ignored;
        event_.reason = reason;
        event_.detail = std::move(detail);
    }

    // False (and the command ignored) when the datagram stops before `size` bytes.
    bool Holds(std::size_t size, std::string_view layout = {}) {
        return Passes(ShortfallOf(datagram_, size, layout), IgnoredBecause::TooShort, Ignorer());
    }

    bool GuardFits(std::size_t offset) {
        return Passes(WriteGuardMismatch(datagram_, offset, guard_), IgnoredBecause::WriteGuard,
                      Ignorer());
    }

    // Ignore, for Passes.
    auto Ignorer() -> std::function<void(IgnoredBecause, std::string)> {
        return [this](IgnoredBecause reason, std::string detail) {
            Ignore(reason, std::move(detail));
        };
    }

    // `first` and `count` give the bytes that are XORed together and `checkOffset` the byte that
    // must equal the result. All of them must lie inside the datagram, so Holds comes first here
    // too.
    bool CheckFits(std::size_t first, std::size_t count, std::size_t checkOffset) {
        const std::uint8_t expected = protocol::XorCheck(datagram_.subspan(first, count));
        if (datagram_[checkOffset] == expected) {
            return true;
        }
        Ignore(IgnoredBecause::CheckByte,
               "byte " + std::to_string(checkOffset) + " is " + ByteText(datagram_[checkOffset]) +
                   "; bytes " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                   " give " + ByteText(expected));
        return false;
    }

    // A two-line layout is accepted on either kind of display; only a four-line layout needs a
    // four-line one.
    bool DisplayFits(DisplayLayout layout) {
        if (layout == DisplayLayout::TwoLine ||
            reader_.display == protocol::DisplayKind::FourLine) {
            return true;
        }
        Ignore(IgnoredBecause::Layout, "a four-line layout does not fit a two-line display");
        return false;
    }

    void Beep() {
        namespace f = protocol::beep;
        if (Holds(f::kSize)) {
            Play(state_, datagram_[f::kSound]);
        }
    }

    void Relay() {
        namespace f = protocol::relay;
        if (!Holds(f::kSize)) {
            return;
        }
        // The high part of the byte says open or close, the low four bits which relay, with 0 for
        // all of them: 0xF2 opens relay 2 and 0xE0 closes every relay.
        const std::uint8_t action = datagram_[f::kAction];
        const unsigned kind = action & protocol::kRelayActionMask;
        const unsigned relay = action & 0x0FU;
        // Both parts must be valid before a relay changes: 0xF9 has a known action but names relay
        // 9, so it is refused as a whole.
        if ((kind != protocol::kRelayOpenAction && kind != protocol::kRelayCloseAction) ||
            relay > kRelayCount) {
            Ignore(IgnoredBecause::RelayAction,
                   "byte 3 is " + ByteText(action) +
                       ", no relay action (0xf0 to 0xf8 open, 0xe0 to 0xe8 close)");
            return;
        }
        // The time is sent low byte first, so bytes 0x2C 0x01 read as 300.
        const RelayState told{
            kind == protocol::kRelayOpenAction,
            static_cast<std::uint16_t>(protocol::ReadLittleEndian(datagram_, f::kTime, 2))};
        // Relays count from 1 and the array and event bits from 0: relay 2 changes relays[1] and
        // sets bit 1, so the event shows 0x02. Relay 0 matches every turn of the loop.
        for (std::size_t i = 0; i < kRelayCount; ++i) {
            if (relay == 0 || relay == i + 1) {
                state_.relays[i] = told;
                event_.relays = static_cast<std::uint8_t>(event_.relays | 1U << i);
            }
        }
    }

    // Shared by both text commands; shownBy records which of them it was. The sound byte is stored
    // as received, even when it means no sound, and Play decides whether it is logged. The caller
    // must have checked the length for `layout`.
    void Show(DisplayLayout layout) {
        namespace f = protocol::showText;
        const std::size_t width = layout == DisplayLayout::FourLine ? f::kWidth4 : f::kWidth2;
        state_.display.text = TextOf(datagram_, f::kText, width);
        state_.display.sound = datagram_[f::kSound];
        state_.display.shownBy = event_.command;
        state_.display.layout = layout;
        Play(state_, datagram_[f::kSound]);
    }

    void ShowText() {
        namespace f = protocol::showText;
        // Nothing in the datagram names the layout, so its length decides: from kSize4 bytes on it
        // is four-line, below that two-line. Holds therefore needs to test only the smaller size,
        // and a four-line text for a two-line display is refused, not shortened.
        const DisplayLayout layout =
            datagram_.size() >= f::kSize4 ? DisplayLayout::FourLine : DisplayLayout::TwoLine;
        if (Holds(f::kSize2, "(two-line)") && DisplayFits(layout)) {
            Show(layout);
        }
    }

    // This command has no two-line form, so a datagram shorter than the four-line size is too
    // short.
    void ShowTextLegacy() {
        if (Holds(protocol::showText::kSize4) && DisplayFits(DisplayLayout::FourLine)) {
            Show(DisplayLayout::FourLine);
        }
    }

    void StandbyTexts() {
        namespace f = protocol::standby;
        // The full length depends on the kind byte, so this first test covers just enough to read
        // it; the second Holds below tests the rest.
        if (!Holds(f::kKind + 1)) {
            return;
        }
        const std::uint8_t kind = datagram_[f::kKind];
        if (kind != static_cast<std::uint8_t>(protocol::DisplayKind::TwoLine) &&
            kind != static_cast<std::uint8_t>(protocol::DisplayKind::FourLine)) {
            Ignore(IgnoredBecause::Layout, "byte 3 is " + ByteText(kind) +
                                               ", neither 0x00 (two-line) nor 0x01 (four-line)");
            return;
        }
        const bool four = kind == static_cast<std::uint8_t>(protocol::DisplayKind::FourLine);
        const DisplayLayout layout = four ? DisplayLayout::FourLine : DisplayLayout::TwoLine;
        // The order matters: the guard lies at a different offset in each layout and may be read
        // only once the length is known to cover it. Both texts are stored after all three checks,
        // so a refused command leaves the old ones in place.
        if (!Holds(four ? f::kSize4 : f::kSize2, four ? "(four-line)" : "(two-line)") ||
            !GuardFits(four ? f::kGuard4 : f::kGuard2) || !DisplayFits(layout)) {
            return;
        }
        state_.standby.powerOn =
            TextOf(datagram_, f::kPowerOn, four ? f::kPowerOnWidth4 : f::kPowerOnWidth2);
        state_.standby.standby = four ? TextOf(datagram_, f::kStandby4, f::kStandbyWidth4)
                                      : TextOf(datagram_, f::kStandby2, f::kStandbyWidth2);
        state_.standby.layout = layout;
    }

    void SetClock() {
        namespace f = protocol::setClock;
        // The check byte covers everything from the seconds up to the byte before it. The length
        // test has to come first, because the other two read at fixed offsets.
        if (!Holds(f::kSize) || !GuardFits(f::kGuard) ||
            !CheckFits(f::kSecond, f::kCheck - f::kSecond, f::kCheck)) {
            return;
        }
        const std::optional<LocalSeconds> set = SetTime(datagram_);
        if (!set) {
            Ignore(IgnoredBecause::ClockValue,
                   SetTimeText(datagram_) + " is no date and time of 2000 to 2099");
            return;
        }
        // Keeps the difference to the host's time, so the clock runs on without being updated. Set
        // to 12:00:00 when `now` is 11:58:30, it stores 90 seconds, and ten seconds later
        // ReadClock gives 12:00:10.
        state_.clockOffset = *set - now_;
    }

    void AdminPassword() {
        namespace f = protocol::adminPassword;
        if (!Holds(f::kSize) || !GuardFits(f::kGuard) ||
            !CheckFits(f::kDigits, f::kCheck - f::kDigits, f::kCheck)) {
            return;
        }
        // The three bytes are kept as sent, without a test of their values.
        state_.password = std::array<std::uint8_t, 3>{
            datagram_[f::kDigits], datagram_[f::kDigits + 1], datagram_[f::kDigits + 2]};
    }

    // The sequence goes up before the report is built, so a state at 4 answers with 5. No Holds is
    // needed, as nothing after the machine number is read.
    void ReadClockCommand() {
        ++state_.sequence;
        event_.answer = EncodeClockReport(reader_, state_.sequence, ReadClock(state_, now_));
    }

    void SetReadBlocks() {
        namespace f = protocol::setReadBlocks;
        if (!Holds(f::kSize) || !GuardFits(f::kGuard)) {
            return;
        }
        // Replaces the whole setting, password included; nothing of the earlier one is merged in.
        state_.readSetting = ReadSetReadBlocks(datagram_);
        event_.answer = EncodeSetReadBlocksAnswer(reader_);
    }

    void CardCommand() {
        const ReadCardCommand read = ReadCardCommandFields(datagram_);
        std::string layout;
        // The options byte may be cut off, in which case the message simply does not mention it.
        if (datagram_.size() > protocol::cardCommand::kOptions) {
            layout = "with options " + ByteText(datagram_[protocol::cardCommand::kOptions]);
        }
        // `fields` is filled only when the datagram holds `needed` bytes, so Holds must run before
        // it is dereferenced. ReadBlocks has no guard offset and skips the guard test.
        if (!Holds(read.needed, layout) ||
            (read.fields->guard && !GuardFits(*read.fields->guard))) {
            return;
        }
        // A card that refuses still leaves the outcome at Applied, because the reader did act: the
        // card's own result goes to event_.card and into the answer. state_.card is passed by
        // reference, so a completed write changes the stored card.
        CardAnswer answer = ActOnCard(reader_, *read.fields, state_.card);
        event_.card = answer.outcome;
        event_.answer = std::move(answer.bytes);
    }

    const VirtualReader& reader_;
    const protocol::WriteGuard& guard_;
    DeviceState& state_;
    const std::span<const std::uint8_t> datagram_;
    const LocalSeconds now_;
    DeviceEvent& event_;
};

}  // namespace

LocalSeconds HostLocalTime() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0, so February 2024 arrives as 124 and 1.
    const std::chrono::year_month_day date{
        std::chrono::year{local.tm_year + 1900},
        std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
        std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    // A leap second shows as :59 rather than a moment the readers' clocks cannot hold.
    return std::chrono::local_days{date} + hours{local.tm_hour} + minutes{local.tm_min} +
           seconds{std::min(local.tm_sec, 59)};
}

std::optional<DeviceCommand> DeviceCommandOf(std::uint8_t code) {
    using protocol::CommandCode;
    // Every command code is listed, so a code added to the table is a warning here until a
    // reader knows whether it acts on it.
    switch (static_cast<CommandCode>(code)) {
        case CommandCode::Beep: return DeviceCommand::Beep;
        case CommandCode::Relay: return DeviceCommand::Relay;
        case CommandCode::ShowText: return DeviceCommand::ShowText;
        case CommandCode::ShowTextLegacy: return DeviceCommand::ShowTextLegacy;
        case CommandCode::SetStandbyTexts: return DeviceCommand::StandbyTexts;
        case CommandCode::SetClock: return DeviceCommand::SetClock;
        case CommandCode::SetAdminPassword: return DeviceCommand::AdminPassword;
        case CommandCode::ReadClock: return DeviceCommand::ReadClock;
        case CommandCode::SetReadBlocks: return DeviceCommand::SetReadBlocks;
        case CommandCode::WriteConfigBlock: return DeviceCommand::WriteConfig;
        case CommandCode::ReadBlocks: return DeviceCommand::ReadBlocks;
        case CommandCode::WriteBlocks: return DeviceCommand::WriteBlocks;
        case CommandCode::ChangeCardPassword: return DeviceCommand::ChangeCardPassword;
        // Acknowledgements, searches and network settings are handled apart (VirtualSite,
        // ReaderDiscovery, ReaderNetParams).
        case CommandCode::Ack:
        case CommandCode::SearchReaders:
        case CommandCode::RequestGatewayParams:
        case CommandCode::SetTargetHostRangeOld:
        case CommandCode::SetTargetHostRange:
        case CommandCode::SetNetParamsOld:
        case CommandCode::SetNetParams: return std::nullopt;
    }
    // Reached by a byte that matches no listed code, since the cast above does not check its
    // value.
    return std::nullopt;
}

ClockReading ReadClock(const DeviceState& state, LocalSeconds now) {
    const LocalSeconds time = now + state.clockOffset;
    // floor rounds down even before 1970, where a plain cast would round toward zero and pick the
    // next day. The time of day below is therefore never negative.
    const std::chrono::local_days day = std::chrono::floor<days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss<seconds> clock{time - day};
    // The remainder keeps the sign of the year, so a negative year is brought back into 0 to 99:
    // -1 becomes 99. An ordinary year such as 2024 gives 24.
    const int year = static_cast<int>(date.year()) % 100;
    ClockReading reading;
    reading.year = static_cast<std::uint8_t>(year < 0 ? year + 100 : year);
    reading.month = static_cast<std::uint8_t>(static_cast<unsigned>(date.month()));
    reading.day = static_cast<std::uint8_t>(static_cast<unsigned>(date.day()));
    reading.hour = static_cast<std::uint8_t>(clock.hours().count());
    reading.minute = static_cast<std::uint8_t>(clock.minutes().count());
    reading.second = static_cast<std::uint8_t>(clock.seconds().count());
    // ISO numbering: Monday is 1 and Sunday 7, not 0.
    reading.weekday = static_cast<std::uint8_t>(std::chrono::weekday{day}.iso_encoding());
    return reading;
}

// Sorts the datagram in steps, each relying on the one before: a code the reader acts on, enough
// bytes to hold a machine number, then a number that fits. The event's command is set only after
// all three, so an event without one means the device state was not touched.
DeviceEvent ApplyDatagram(const VirtualReader& reader, const protocol::WriteGuard& guard,
                          DeviceState& state, std::span<const std::uint8_t> datagram,
                          LocalSeconds now) {
    DeviceEvent event;
    if (datagram.empty()) {
        return event;
    }
    const std::optional<DeviceCommand> command = DeviceCommandOf(datagram[cmd::kCode]);
    if (!command) {
        return event;
    }
    // Has to come before the machine number is read, and it also gives the handlers their minimum
    // length.
    if (datagram.size() < cmd::kSize) {
        event.outcome = Outcome::Unaddressed;
        return event;
    }
    const auto machine = protocol::ReadLittleEndian(datagram, cmd::kMachineNo, 2);
    // Machine number 0 addresses any reader; another value must equal this reader's own.
    if (machine != 0 && machine != reader.machineNo) {
        event.outcome = Outcome::OtherMachine;
        return event;
    }
    event.command = command;
    Applier(reader, guard, state, datagram, now, event).Run();
    return event;
}

std::vector<std::uint8_t> EncodeClockReport(const VirtualReader& reader, std::uint16_t sequence,
                                            const ClockReading& clock) {
    namespace h = protocol::header;
    namespace f = protocol::clockReport;
    std::vector<std::uint8_t> report(f::kSize, 0);
    report[h::kCode] = protocol::ToByte(protocol::ReportCode::Clock);
    std::copy(reader.address.begin(), reader.address.end(),
              report.begin() + static_cast<std::ptrdiff_t>(h::kReaderAddress));
    protocol::WriteLittleEndian(report, h::kMachineNo, 2, reader.machineNo);
    protocol::WriteLittleEndian(report, h::kSequence, 2, sequence);
    report[f::kSecond] = clock.second;
    report[f::kMinute] = clock.minute;
    report[f::kHour] = clock.hour;
    report[f::kDay] = clock.day;
    report[f::kMonth] = clock.month;
    // The weekday goes into this byte, so a reading taken on a Sunday sends 7.
    report[f::kUnread] = clock.weekday;
    report[f::kYear] = clock.year;
    return report;
}

// The datagram must hold kWriteGuardSize bytes from `offset` on, because subspan does not check.
// nullopt means the guard matches; otherwise the text shows the bytes that came, but not the guard
// that was expected.
std::optional<std::string> WriteGuardMismatch(std::span<const std::uint8_t> datagram,
                                              std::size_t offset,
                                              const protocol::WriteGuard& guard) {
    const auto given = datagram.subspan(offset, protocol::kWriteGuardSize);
    if (std::equal(given.begin(), given.end(), guard.begin())) {
        return std::nullopt;
    }
    return "bytes " + std::to_string(offset) + " to " +
           std::to_string(offset + protocol::kWriteGuardSize - 1) + " are " +
           core::BytesToHex(given) + ", not the reader's write guard";
}

std::optional<std::string> ShortfallOf(std::span<const std::uint8_t> datagram, std::size_t size,
                                       std::string_view layout) {
    if (datagram.size() >= size) {
        return std::nullopt;
    }
    return CodeText(datagram[0]) + (layout.empty() ? "" : " ") + std::string(layout) + " needs " +
           std::to_string(size) + " bytes; " + std::to_string(datagram.size()) + " came";
}

bool Reaches(const VirtualReader& reader, const core::Ipv4Address& to) {
    constexpr core::Ipv4Address kLimitedBroadcast{255, 255, 255, 255};
    const auto subnetBroadcast =
        core::Ipv4Address::FromValue(reader.address.Value() | ~reader.mask.Value());
    return to == kLimitedBroadcast || to == reader.address || to == subnetBroadcast;
}

}  // namespace t55::sim
