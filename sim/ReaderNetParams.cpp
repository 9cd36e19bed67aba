// A virtual reader's network settings rewritten by the four network-parameter commands.
#include "sim/ReaderNetParams.h"

#include <algorithm>
#include <functional>

#include "core/HexText.h"
#include "protocol/Codes.h"
#include "protocol/LittleEndian.h"
#include "protocol/NetParams.h"
#include "sim/ReaderDevice.h"

namespace t55::sim {
namespace {

// Does no length check of its own: the caller must know that `at` + N bytes came. SerialIsOwn
// tests the size first, and the setters read their fields only after Holds has passed.
template <std::size_t N>
std::array<std::uint8_t, N> BytesAt(std::span<const std::uint8_t> datagram, std::size_t at) {
    std::array<std::uint8_t, N> bytes{};
    std::copy_n(datagram.begin() + static_cast<std::ptrdiff_t>(at), N, bytes.begin());
    return bytes;
}

// Low byte first, so the bytes 2c 01 give 0x012c, machine number 300.
std::uint16_t TwoBytesAt(std::span<const std::uint8_t> datagram, std::size_t at) {
    return static_cast<std::uint16_t>(protocol::ReadLittleEndian(datagram, at, 2));
}

// The ReaderGatewayParams parameter bits and automatic search flags of the SetNetParams
// settings byte.
void TakeSettingsFlags(VirtualReader& reader, std::uint8_t flags) {
    namespace in = protocol::settingsFlag;
    namespace out = protocol::reportedParam;
    // Both results are built up from 0 and replace the reader's old bytes whole, so a setting that
    // is off in `flags` is also cleared in the reader.
    unsigned params = 0;
    params |= (flags & in::kBeepOnSwipe) != 0 ? out::kBeepOnSwipe : 0U;
    params |= (flags & in::kDhcp) != 0 ? out::kDhcp : 0U;
    params |= (flags & in::kCardLeaveReport) != 0 ? out::kCardLeaveReport : 0U;
    // The shift binds tighter than the mask, so this takes the three-bit interval code out of
    // `flags` and moves it to its place in the report. Code 3 becomes 0x18 in bits 3 to 5, which
    // ResendInterval reads as 5 seconds.
    params |= (static_cast<unsigned>(flags) >> in::kResendShift & 7U) << out::kResendShift;
    unsigned search = 0;
    search |= (flags & in::kHostMacAuto) != 0 ? out::kHostMacAuto : 0U;
    search |= (flags & in::kGatewayMacAuto) != 0 ? out::kGatewayMacAuto : 0U;
    reader.paramBits = static_cast<std::uint8_t>(params);
    reader.searchFlags = static_cast<std::uint8_t>(search);
}

class NetApplier {
public:
    NetApplier(VirtualReader& reader, const protocol::WriteGuard& guard,
               std::span<const std::uint8_t> datagram, NetEvent& event)
        : reader_(reader), guard_(guard), datagram_(datagram), event_(event) {}

    // Needs event_.command to be set: it is dereferenced without a test.
    void Run() {
        switch (*event_.command) {
            case NetCommand::SetNetParams: SetNetParams(); return;
            case NetCommand::SetNetParamsOld: SetNetParamsOld(); return;
            case NetCommand::SetTargetHost: SetTargetHost(); return;
            case NetCommand::SetTargetHostOld: SetTargetHostOld(); return;
        }
    }

private:
    // Replaces the Applied that Addressed has already put into the event, so it is called only for
    // a datagram that names this reader.
    void Ignore(NetIgnoredBecause reason, std::string detail) {
        event_.outcome = NetOutcome::Ignored;
        event_.reason = reason;
        event_.detail = std::move(detail);
    }

    // Whether the datagram names this reader; Unaddressed when it stops before `needed` bytes.
    bool Addressed(std::size_t needed, bool named) {
        // Length comes before the name: callers pass `named` as false for a datagram that is too
        // short, and it would otherwise count as NotForReader.
        if (datagram_.size() < needed) {
            event_.outcome = NetOutcome::Unaddressed;
            return false;
        }
        if (!named) {
            event_.outcome = NetOutcome::NotForReader;
            return false;
        }
        // Provisional: Holds, GuardFits or HostRepeated may still turn it into Ignored. It stands
        // if the whole chain passes.
        event_.outcome = NetOutcome::Applied;
        return true;
    }

    // The size is tested here as well as in Addressed, because both arguments are evaluated before
    // the call and BytesAt would read past the end. With the serial at byte 33, 37 bytes are
    // needed.
    bool SerialIsOwn(std::size_t at) {
        return Addressed(at + reader_.serial.size(),
                         datagram_.size() >= at + reader_.serial.size() &&
                             BytesAt<4>(datagram_, at) == reader_.serial);
    }

    bool InRange() {
        namespace f = protocol::targetHostRange;
        // The range ends where the host address starts, so 5 bytes are enough to name readers. The
        // false passed here does not show: Addressed reports the missing length first.
        if (datagram_.size() < f::kHostIp) {
            return Addressed(f::kHostIp, false);
        }
        const std::uint16_t first = TwoBytesAt(datagram_, f::kFirst);
        const std::uint16_t last = TwoBytesAt(datagram_, f::kLast);
        // Both ends belong to the range: 10 to 20 names machines 10 and 20 too, while 20 to 10 can
        // hold for no number.
        return Addressed(f::kHostIp, first <= reader_.machineNo && reader_.machineNo <= last);
    }

    bool Holds(std::size_t size) {
        return Passes(ShortfallOf(datagram_, size), NetIgnoredBecause::TooShort, Ignorer());
    }

    bool GuardFits(std::size_t offset) {
        return Passes(WriteGuardMismatch(datagram_, offset, guard_), NetIgnoredBecause::WriteGuard,
                      Ignorer());
    }

    // Ignore, for Passes.
    auto Ignorer() -> std::function<void(NetIgnoredBecause, std::string)> {
        return [this](NetIgnoredBecause reason, std::string detail) {
            Ignore(reason, std::move(detail));
        };
    }

    // A host address that the datagram gives twice, differently, is taken for a damaged one.
    bool HostRepeated() {
        namespace f = protocol::targetHostRange;
        // Reads up to byte 12, which the Holds before it covers even for the 13-byte old layout.
        const auto host = BytesAt<4>(datagram_, f::kHostIp);
        const auto again = BytesAt<4>(datagram_, f::kHostIpAgain);
        if (host == again) {
            return true;
        }
        Ignore(NetIgnoredBecause::HostRepeat, "bytes 5 to 8 are " + core::BytesToHex(host) +
                                                  ", bytes 9 to 12 " + core::BytesToHex(again) +
                                                  ": the host address is not repeated");
        return false;
    }

    // The serial is checked before the full length, so a datagram cut off after the serial is
    // Ignored as TooShort by the reader it names and NotForReader for the others.
    void SetNetParams() {
        namespace f = protocol::setNetParams;
        if (!SerialIsOwn(f::kSerial) || !Holds(f::kSize) || !GuardFits(f::kGuard)) {
            return;
        }
        // Nothing from here on can refuse the datagram, so the settings change together or not at
        // all. The serial is not among them and goes on naming the reader after its address has
        // changed.
        reader_.address = BytesAt<4>(datagram_, f::kReaderIp);
        reader_.mask = BytesAt<4>(datagram_, f::kMask);
        reader_.targetHost = BytesAt<4>(datagram_, f::kHostIp);
        reader_.targetHostMac = BytesAt<6>(datagram_, f::kHostMac);
        reader_.gateway = BytesAt<4>(datagram_, f::kGatewayIp);
        reader_.gatewayMac = BytesAt<6>(datagram_, f::kGatewayMac);
        reader_.machineNo = TwoBytesAt(datagram_, f::kMachineNo);
        reader_.port = TwoBytesAt(datagram_, f::kPort);
        TakeSettingsFlags(reader_, datagram_[f::kFlags]);
    }

    // This layout has no guard, so the serial and the length are the only checks.
    void SetNetParamsOld() {
        namespace f = protocol::setNetParamsOld;
        if (!SerialIsOwn(f::kSerial) || !Holds(f::kSize)) {
            return;
        }
        reader_.address = BytesAt<4>(datagram_, f::kReaderIp);
        reader_.mask = BytesAt<4>(datagram_, f::kMask);
        reader_.targetHost = BytesAt<4>(datagram_, f::kHostIp);
        reader_.machineNo = TwoBytesAt(datagram_, f::kMachineNo);
        // Any value but 0 turns the beep on. Only that bit is replaced below: parameter bits 0x05
        // with a beep byte of 0 become 0x04.
        const unsigned beep = datagram_[f::kBeep] != 0 ? protocol::reportedParam::kBeepOnSwipe : 0U;
        reader_.paramBits = static_cast<std::uint8_t>(
            (reader_.paramBits & ~protocol::reportedParam::kBeepOnSwipe) | beep);
    }

    // The first check that fails gives the reason: with a wrong guard and an unrepeated host, the
    // event says WriteGuard.
    void SetTargetHost() {
        namespace f = protocol::targetHostRange;
        if (!InRange() || !Holds(f::kSize) || !GuardFits(f::kGuard) || !HostRepeated()) {
            return;
        }
        reader_.targetHost = BytesAt<4>(datagram_, f::kHostIp);
        reader_.targetHostMac = BytesAt<6>(datagram_, f::kHostMac);
        const unsigned automatic =
            datagram_[f::kHostMacAuto] != 0 ? protocol::reportedParam::kHostMacAuto : 0U;
        // Keeps the gateway's automatic flag: search flags of 3 with a zero byte 19 become 2.
        reader_.searchFlags = static_cast<std::uint8_t>(
            (reader_.searchFlags & ~protocol::reportedParam::kHostMacAuto) | automatic);
    }

    void SetTargetHostOld() {
        namespace f = protocol::targetHostRange;
        if (!InRange() || !Holds(f::kSizeOld) || !HostRepeated()) {
            return;
        }
        reader_.targetHost = BytesAt<4>(datagram_, f::kHostIp);
    }

    VirtualReader& reader_;
    const protocol::WriteGuard& guard_;
    const std::span<const std::uint8_t> datagram_;
    NetEvent& event_;
};

}  // namespace

std::optional<NetCommand> NetCommandOf(std::uint8_t code) {
    using protocol::CommandCode;
    // Every command code is listed, so a code added to the table is a warning here too.
    switch (static_cast<CommandCode>(code)) {
        case CommandCode::SetNetParams: return NetCommand::SetNetParams;
        case CommandCode::SetNetParamsOld: return NetCommand::SetNetParamsOld;
        case CommandCode::SetTargetHostRange: return NetCommand::SetTargetHost;
        case CommandCode::SetTargetHostRangeOld: return NetCommand::SetTargetHostOld;
        case CommandCode::SetAdminPassword:
        case CommandCode::SetStandbyTexts:
        case CommandCode::WriteConfigBlock:
        case CommandCode::ReadBlocks:
        case CommandCode::WriteBlocks:
        case CommandCode::ChangeCardPassword:
        case CommandCode::SetReadBlocks:
        case CommandCode::ShowTextLegacy:
        case CommandCode::ShowText:
        case CommandCode::Ack:
        case CommandCode::Relay:
        case CommandCode::Beep:
        case CommandCode::SearchReaders:
        case CommandCode::RequestGatewayParams:
        case CommandCode::SetClock:
        case CommandCode::ReadClock: return std::nullopt;
    }
    // Reached by a byte that matches none of the codes listed above.
    return std::nullopt;
}

// Must agree with the setters in NetApplier: ApplyNetParams uses it to keep a reader from taking a
// layout of the other model.
ReaderModel ModelOf(NetCommand command) {
    switch (command) {
        case NetCommand::SetNetParams:
        case NetCommand::SetTargetHost: return ReaderModel::CrossGateway;
        case NetCommand::SetNetParamsOld:
        case NetCommand::SetTargetHostOld: return ReaderModel::Old;
    }
    return ReaderModel::CrossGateway;
}

NetEvent ApplyNetParams(VirtualReader& reader, const protocol::WriteGuard& guard,
                        std::span<const std::uint8_t> datagram) {
    NetEvent event;
    if (datagram.empty()) {
        return event;
    }
    const std::optional<NetCommand> command = NetCommandOf(datagram[0]);
    // Tested before the layout is looked at. The event then keeps its defaults, NotForReader and
    // no command.
    if (!command || ModelOf(*command) != reader.model) {
        return event;
    }
    event.command = command;
    NetApplier(reader, guard, datagram, event).Run();
    // A command in the event means that the datagram named this reader, and VirtualSite::ApplyNet
    // records an event only then. It had to be set for Run and is taken back here.
    if (event.outcome == NetOutcome::NotForReader || event.outcome == NetOutcome::Unaddressed) {
        event.command.reset();
    }
    return event;
}

}  // namespace t55::sim
