// Virtual readers taking new network settings: which reader each of the four commands is for
// (serial, model, machine-number range), the refusals, datagrams of every length, and the search
// answers that show the new settings.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Discovery.h"
#include "protocol/NetParams.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using protocol::OldReaderNetSettings;
using protocol::ReaderNetSettings;
using protocol::TargetHostBatch;

// The guard the simulated reader is given in these tests. The other one differs in its last byte
// only, so a comparison that stopped after three bytes would wrongly accept it.
constexpr protocol::WriteGuard kGuard{0x11, 0x22, 0x33, 0x44};
constexpr protocol::WriteGuard kOtherGuard{0x11, 0x22, 0x33, 0x45};

// The state before a command. Address, mask, target host, gateway and MACs all differ from those
// in NewSettings, so a field that was not taken over shows; the serial is the one the settings
// name, so the command reaches this reader.
VirtualReader Gateway(std::uint16_t machine) {
    VirtualReader reader;
    reader.model = ReaderModel::CrossGateway;
    reader.address = {192, 168, 1, 218};
    reader.mask = {255, 255, 255, 0};
    reader.targetHost = {192, 168, 1, 1};
    reader.machineNo = machine;
    reader.serial = {1, 2, 3, 4};
    reader.gateway = {192, 168, 1, 254};
    reader.gatewayMac = {0x02, 0x00, 0xC0, 0xA8, 0x01, 0xFE};
    reader.targetHostMac = {0x02, 0x00, 0xC0, 0xA8, 0x01, 0x01};
    // Both bytes start with bits set, so a command that has to clear them cannot pass by leaving
    // them alone.
    reader.searchFlags = 3;
    reader.paramBits = 1;
    return reader;
}

VirtualReader Old(std::uint16_t machine) {
    VirtualReader reader = Gateway(machine);
    // The gateway and MAC fields keep their values although 0xF1 does not report them. The tests
    // use them to show that old-model commands leave them untouched.
    reader.model = ReaderModel::Old;
    return reader;
}

// New settings for serial 001-002-003-004: machine number 0x0305 and port 0x1234, so that a
// byte-swapped reading shows, MACs given and locked.
ReaderNetSettings NewSettings() {
    ReaderNetSettings s;
    // The settings hold text as a user would type it, so 0x0305 goes in as "773". Read with its
    // bytes swapped it would become 0x0503.
    s.machineNo = std::to_string(0x0305);
    s.readerIp = {"10", "55", "0", "7"};
    s.subnetMask = {"255", "255", "0", "0"};
    s.hostIp = {"10", "55", "0", "1"};
    s.hostMacAuto = false;
    // Hexadecimal bytes, unlike the decimal address parts, and a leading zero may be left out: "a"
    // and "37" are 0x0A and 0x37. The result is 02-00-0A-37-00-01, whose last four bytes are the
    // host address 10.55.0.1.
    s.hostMac = {"2", "0", "a", "37", "0", "1"};
    s.gatewayIp = {"10", "55", "255", "254"};
    s.gatewayMacAuto = false;
    s.gatewayMac = {"2", "0", "a", "37", "ff", "fe"};
    s.port = std::to_string(0x1234);
    s.factorySerial = "001-002-003-004";
    s.beepOnSwipe = false;
    return s;
}

OldReaderNetSettings NewOldSettings() {
    // Host and reader addresses differ from those in NewSettings, so settings taken from the wrong
    // helper would show in the expectations.
    OldReaderNetSettings s;
    s.machineNo = "9";
    s.readerIp = {"10", "55", "0", "9"};
    s.subnetMask = {"255", "255", "0", "0"};
    s.hostIp = {"10", "55", "0", "2"};
    s.factorySerial = "001-002-003-004";
    s.beepOnSwipe = false;
    return s;
}

TargetHostBatch Range(const std::string& first, const std::string& last) {
    // The limits are passed on unchecked, so a test can also build a range whose first number is
    // above its last.
    TargetHostBatch batch;
    batch.firstMachineNo = first;
    batch.lastMachineNo = last;
    batch.hostIp = {"10", "55", "0", "3"};
    batch.hostMacAuto = false;
    batch.hostMac = {"2", "0", "a", "37", "0", "3"};
    return batch;
}

Bytes SetNet(const ReaderNetSettings& s = NewSettings(), const protocol::WriteGuard& g = kGuard) {
    return protocol::EncodeSetNetParams(protocol::ReaderNetParamsOf(s), g);
}
Bytes SetNetOld(const OldReaderNetSettings& s = NewOldSettings()) {
    return protocol::EncodeSetNetParamsOld(protocol::OldReaderNetParamsOf(s));
}
Bytes SetHost(const TargetHostBatch& b, const protocol::WriteGuard& g = kGuard) {
    return protocol::EncodeSetTargetHostRange(
        protocol::TargetHostValuesOf(core::TargetHostDialog::CrossGateway, b), g);
}
Bytes SetHostOld(const TargetHostBatch& b) {
    return protocol::EncodeSetTargetHostRangeOld(
        protocol::TargetHostValuesOf(core::TargetHostDialog::OldModel, b));
}

Bytes Cut(Bytes bytes, std::size_t size) {
    // A size above the current one lengthens the datagram with zero bytes, which is how the case
    // longer than its layout is made: 42 bytes become 50.
    bytes.resize(size);
    return bytes;
}

Bytes With(Bytes bytes, std::size_t at, std::uint8_t value) {
    // The index is not checked and must lie within the datagram. The parameter is a copy, so the
    // caller's bytes stay as they were.
    bytes[at] = value;
    return bytes;
}

ReaderNetSettings OtherSerial() {
    ReaderNetSettings s = NewSettings();
    // Differs from the reader's serial in the last byte only, so all four bytes have to be
    // compared.
    s.factorySerial = "001-002-003-005";
    return s;
}

OldReaderNetSettings OldOtherSerial() {
    OldReaderNetSettings s = NewOldSettings();
    // The reader's own serial in reverse order. A reader that took the bytes backwards would
    // wrongly find itself addressed.
    s.factorySerial = "004-003-002-001";
    return s;
}

TEST(SimReaderNetParams, EachCommandIsForTheReadersItNames) {
    struct Case {
        const char* name;
        VirtualReader reader;
        Bytes datagram;
        // Unaddressed means that the datagram ends before the serial or range is complete,
        // NotForReader that it does not concern this reader, and Ignored that it is meant for this
        // reader but refused.
        NetOutcome outcome;
        NetIgnoredBecause reason;
        std::string detail;
        // The last two parameters have defaults because only refusals carry a reason and a
        // sentence; the other outcomes must leave both empty.
        Case(const char* n, VirtualReader r, Bytes d, NetOutcome o,
             NetIgnoredBecause why = NetIgnoredBecause::None, std::string sentence = {})
            : name(n),
              reader(r),
              datagram(std::move(d)),
              outcome(o),
              reason(why),
              detail(std::move(sentence)) {}
    };
    // Always sets Ignored and takes the reason and sentence without defaults, so a refusal cannot
    // be listed without saying why.
    const auto Refused = [](const char* n, VirtualReader r, Bytes d, NetIgnoredBecause why,
                            std::string sentence) {
        return Case(n, r, std::move(d), NetOutcome::Ignored, why, std::move(sentence));
    };
    // The cases fix the order of the checks: addressing first, then length, then content. A short
    // 0xF9 with another serial is thus NotForReader, not TooShort. The serial of 0xF9 ends at byte
    // 36, so 36 bytes cut it and 37 complete it. Both range limits are included, and a first
    // number above the last matches nobody. Machine 258 is 0x0102; read with swapped bytes it
    // would be 0x0201, which is why that reader must not react.
    const Case cases[] = {
        Case{"f9, own serial", Gateway(7), SetNet(), NetOutcome::Applied},
        Case{"f9, another serial", Gateway(7), SetNet(OtherSerial()), NetOutcome::NotForReader},
        Case{"f9, an old model", Old(7), SetNet(), NetOutcome::NotForReader},
        Refused("f9, another guard", Gateway(7), SetNet(NewSettings(), kOtherGuard),
                NetIgnoredBecause::WriteGuard,
                "bytes 38 to 41 are 11223345, not the reader's write guard"),
        Case{"f9 ending within the serial", Gateway(7), Cut(SetNet(), 36), NetOutcome::Unaddressed},
        Refused("f9 ending after the serial", Gateway(7), Cut(SetNet(), 37),
                NetIgnoredBecause::TooShort, "0xf9 needs 42 bytes; 37 came"),
        Refused("f9 without the guard's last byte", Gateway(7), Cut(SetNet(), 41),
                NetIgnoredBecause::TooShort, "0xf9 needs 42 bytes; 41 came"),
        Case{"f9, another serial, too short", Gateway(7), Cut(SetNet(OtherSerial()), 38),
             NetOutcome::NotForReader},
        Case{"f9 longer than its layout", Gateway(7), With(Cut(SetNet(), 50), 45, 0xAA),
             NetOutcome::Applied},
        Case{"f0, own serial", Old(7), SetNetOld(), NetOutcome::Applied},
        Case{"f0, another serial", Old(7), SetNetOld(OldOtherSerial()), NetOutcome::NotForReader},
        Case{"f0, a cross-gateway model", Gateway(7), SetNetOld(), NetOutcome::NotForReader},
        Case{"f0 ending within the serial", Old(7), Cut(SetNetOld(), 18), NetOutcome::Unaddressed},
        Refused("f0 without the beep byte", Old(7), Cut(SetNetOld(), 19),
                NetIgnoredBecause::TooShort, "0xf0 needs 20 bytes; 19 came"),
        Case{"e8, first of the range", Gateway(5), SetHost(Range("5", "9")), NetOutcome::Applied},
        Case{"e8, last of the range", Gateway(9), SetHost(Range("5", "9")), NetOutcome::Applied},
        Case{"e8, below the range", Gateway(4), SetHost(Range("5", "9")), NetOutcome::NotForReader},
        Case{"e8, above the range", Gateway(10), SetHost(Range("5", "9")),
             NetOutcome::NotForReader},
        Case{"e8, a range of one", Gateway(0x0102), SetHost(Range("258", "258")),
             NetOutcome::Applied},
        Case{"e8, byte-swapped range", Gateway(0x0201), SetHost(Range("258", "258")),
             NetOutcome::NotForReader},
        Case{"e8, first above last", Gateway(7), SetHost(Range("9", "5")),
             NetOutcome::NotForReader},
        Case{"e8, every reader, machine 0", Gateway(0), SetHost(Range("0", "65535")),
             NetOutcome::Applied},
        Case{"e8, every reader, machine 65535", Gateway(65535), SetHost(Range("0", "65535")),
             NetOutcome::Applied},
        Case{"e8, an old model", Old(7), SetHost(Range("0", "65535")), NetOutcome::NotForReader},
        Refused("e8, another guard", Gateway(7), SetHost(Range("7", "7"), kOtherGuard),
                NetIgnoredBecause::WriteGuard,
                "bytes 20 to 23 are 11223345, not the reader's write guard"),
        Refused(
            "e8, host not repeated", Gateway(7), With(SetHost(Range("7", "7")), 12, 4),
            NetIgnoredBecause::HostRepeat,
            "bytes 5 to 8 are 0a370003, bytes 9 to 12 0a370004: the host address is not repeated"),
        Case{"e8 ending within the range", Gateway(7), Cut(SetHost(Range("7", "7")), 4),
             NetOutcome::Unaddressed},
        Refused("e8 with the range only", Gateway(7), Cut(SetHost(Range("7", "7")), 5),
                NetIgnoredBecause::TooShort, "0xe8 needs 24 bytes; 5 came"),
        Case{"e8 out of range, too short", Gateway(8), Cut(SetHost(Range("7", "7")), 5),
             NetOutcome::NotForReader},
        Case{"e1, in the range", Old(7), SetHostOld(Range("1", "7")), NetOutcome::Applied},
        Case{"e1, out of the range", Old(8), SetHostOld(Range("1", "7")), NetOutcome::NotForReader},
        Case{"e1, first above last", Old(7), SetHostOld(Range("8", "7")), NetOutcome::NotForReader},
        Case{"e1, a cross-gateway model", Gateway(7), SetHostOld(Range("1", "7")),
             NetOutcome::NotForReader},
        Refused(
            "e1, host not repeated", Old(7), With(SetHostOld(Range("1", "7")), 9, 11),
            NetIgnoredBecause::HostRepeat,
            "bytes 5 to 8 are 0a370003, bytes 9 to 12 0b370003: the host address is not repeated"),
        Refused("e1 without the last byte", Old(7), Cut(SetHostOld(Range("1", "7")), 12),
                NetIgnoredBecause::TooShort, "0xe1 needs 13 bytes; 12 came"),
        Case{"another code", Gateway(7), With(SetNet(), 0, 0xF8), NetOutcome::NotForReader},
        Case{"empty", Gateway(7), {}, NetOutcome::NotForReader},
    };
    for (const Case& c : cases) {
        // ApplyNetParams changes the reader it is given, so it works on a copy and the case keeps
        // the state to compare with.
        VirtualReader reader = c.reader;
        const NetEvent event = ApplyNetParams(reader, kGuard, c.datagram);
        EXPECT_EQ(event.outcome, c.outcome) << c.name;
        EXPECT_EQ(event.reason, c.reason) << c.name;
        EXPECT_EQ(event.detail, c.detail) << c.name;
        // The event names a command only when the datagram was meant for this reader. For the
        // other two outcomes the field stays empty, even if the first byte is a known code.
        const bool acted = c.outcome == NetOutcome::Applied || c.outcome == NetOutcome::Ignored;
        EXPECT_EQ(event.command.has_value(), acted) << c.name;
        // Also protects the access to byte 0 below, since one case has an empty datagram.
        if (acted) {
            EXPECT_EQ(event.command, NetCommandOf(c.datagram[0])) << c.name;
        }
        // Only an applied command changes the reader.
        EXPECT_EQ(reader == c.reader, c.outcome != NetOutcome::Applied) << c.name;
    }
}

TEST(SimReaderNetParams, SetNetParamsShowsInTheNextSearchAnswer) {
    VirtualReader reader = Gateway(7);
    // Set explicitly so that the old port is known to differ from 0x1234, and the later comparison
    // proves that the command replaced it.
    reader.port = 39169;
    ASSERT_EQ(ApplyNetParams(reader, kGuard, SetNet()).outcome, NetOutcome::Applied);
    // Starts from the same fixture and changes just what 0xF9 carries. Comparing whole readers
    // then also shows that model and serial stayed as they were.
    VirtualReader expected = Gateway(0x0305);
    expected.address = {10, 55, 0, 7};
    expected.mask = {255, 255, 0, 0};
    expected.targetHost = {10, 55, 0, 1};
    expected.targetHostMac = {0x02, 0x00, 0x0A, 0x37, 0x00, 0x01};
    expected.gateway = {10, 55, 255, 254};
    expected.gatewayMac = {0x02, 0x00, 0x0A, 0x37, 0xFF, 0xFE};
    expected.port = 0x1234;
    // Both MACs are locked and the beep is off, so both bytes fall to 0 from the 3 and 1 of the
    // fixture.
    expected.searchFlags = 0;
    expected.paramBits = 0;
    EXPECT_EQ(reader, expected);
    namespace f = protocol::gatewayParams;
    const Bytes answer = EncodeOwnReport(reader);
    ASSERT_EQ(answer.size(), f::kSize);
    EXPECT_EQ(Bytes(answer.begin() + f::kReaderAddress, answer.begin() + f::kReaderAddress + 4),
              (Bytes{10, 55, 0, 7}));
    // Low byte first: port 0x1234 is sent as 34 12, and machine number 0x0305 below as 05 03.
    EXPECT_EQ(answer[f::kPort], 0x34);
    EXPECT_EQ(answer[f::kPort + 1], 0x12);
    EXPECT_EQ(answer[f::kMachineNo], 0x05);
    EXPECT_EQ(answer[f::kMachineNo + 1], 0x03);
    // The serial is the last field of 0xF2, so the slice runs to the end. It selects the reader
    // and is not itself a setting, so it must come through unchanged.
    EXPECT_EQ(Bytes(answer.begin() + f::kSerial, answer.end()), (Bytes{1, 2, 3, 4}));

    // Automatic MAC modes send all ff, and the reader keeps what was sent.
    ReaderNetSettings automatic = NewSettings();
    // This second command goes to the reader already changed above. It is still addressed, because
    // 0xF9 goes by the serial and not by the machine number, which is now 0x0305.
    automatic.hostMacAuto = true;
    automatic.gatewayMacAuto = true;
    ASSERT_EQ(ApplyNetParams(reader, kGuard, SetNet(automatic)).outcome, NetOutcome::Applied);
    EXPECT_EQ(reader.targetHostMac, (MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(reader.gatewayMac, (MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Automatic host MAC is bit 0x01 and automatic gateway MAC is 0x02; both together give 3.
    EXPECT_EQ(EncodeOwnReport(reader)[f::kSearchFlags], 3);
}

// The settings byte of 0xF9 against the two bytes of 0xF2 that report the same settings.
TEST(SimReaderNetParams, SettingsFlagsBecomeTheParameterAndSearchBytes) {
    struct Case {
        const char* name;
        bool beep, hostAuto, gatewayAuto, dhcp, cardLeave;
        // Index of the chosen resend interval, with -1 for no choice. The command has three bits
        // for it, so -1 goes out as 7.
        int resend;
        std::uint8_t params;
        std::uint8_t search;
    };
    // Beep is 0x01, DHCP 0x02 and card-leave 0x04; the resend index is placed above them, from bit
    // 3. Index 4 gives 4 << 3 = 0x20, and index 3 with all three flags gives 0x18 + 0x07 = 0x1F.
    // The MAC modes go to the other byte. Cases with a single setting show which bit moves where,
    // and the last one that they combine.
    const Case cases[] = {
        {"nothing", false, false, false, false, false, 0, 0x00, 0x00},
        {"beep", true, false, false, false, false, 0, 0x01, 0x00},
        {"host MAC automatic", false, true, false, false, false, 0, 0x00, 0x01},
        {"gateway MAC automatic", false, false, true, false, false, 0, 0x00, 0x02},
        {"DHCP", false, false, false, true, false, 0, 0x02, 0x00},
        {"card-leave report", false, false, false, false, true, 0, 0x04, 0x00},
        {"resend every second", false, false, false, false, false, 1, 0x08, 0x00},
        {"resend every 10 seconds", false, false, false, false, false, 4, 0x20, 0x00},
        {"no resend chosen, sent as 7", false, false, false, false, false, -1, 0x38, 0x00},
        {"everything", true, true, true, true, true, 3, 0x1F, 0x03},
    };
    for (const Case& c : cases) {
        ReaderNetSettings s = NewSettings();
        s.beepOnSwipe = c.beep;
        s.hostMacAuto = c.hostAuto;
        s.gatewayMacAuto = c.gatewayAuto;
        s.dhcp = c.dhcp;
        s.cardLeaveReport = c.cardLeave;
        s.resendIndex = c.resend;
        VirtualReader reader = Gateway(7);
        // Starting with all bits set shows that the command replaces both bytes. If new bits were
        // merely added to the old ones, each case would still read 0xFF.
        reader.paramBits = 0xFF;
        reader.searchFlags = 0xFF;
        ASSERT_EQ(ApplyNetParams(reader, kGuard, SetNet(s)).outcome, NetOutcome::Applied) << c.name;
        const Bytes answer = EncodeOwnReport(reader);
        EXPECT_EQ(answer[protocol::gatewayParams::kParamBits], c.params) << c.name;
        EXPECT_EQ(answer[protocol::gatewayParams::kSearchFlags], c.search) << c.name;
        // The console reads the row back into the settings it sent.
        EXPECT_EQ(reader.paramBits >> protocol::reportedParam::kResendShift,
                  c.resend < 0 ? 7 : c.resend)
            << c.name;
    }
}

TEST(SimReaderNetParams, OldModelSettingsShowInItsSearchAnswer) {
    VirtualReader reader = Old(7);
    // Beep plus two bits the old-model command does not carry. Clearing the beep must leave those
    // two, so 0x07 becomes 0x06.
    reader.paramBits = 0x07;
    ASSERT_EQ(ApplyNetParams(reader, kGuard, SetNetOld()).outcome, NetOutcome::Applied);
    EXPECT_EQ(reader.address, (core::Ipv4Address{10, 55, 0, 9}));
    EXPECT_EQ(reader.mask, (core::Ipv4Address{255, 255, 0, 0}));
    EXPECT_EQ(reader.targetHost, (core::Ipv4Address{10, 55, 0, 2}));
    EXPECT_EQ(reader.machineNo, 9);
    EXPECT_EQ(reader.paramBits, 0x06) << "only the beep bit is the old model's";
    EXPECT_EQ(reader.gateway, Old(7).gateway) << "old models have no gateway to set";
    namespace f = protocol::readerParams;
    const Bytes answer = EncodeOwnReport(reader);
    ASSERT_EQ(answer.size(), f::kSize);
    // Address, mask, target host and machine number lie next to each other in 0xF1, so one slice
    // of 14 bytes covers them. Machine number 9 ends it as 09 00.
    EXPECT_EQ(Bytes(answer.begin() + f::kReaderAddress, answer.begin() + f::kMachineNo + 2),
              (Bytes{10, 55, 0, 9, 255, 255, 0, 0, 10, 55, 0, 2, 9, 0}));

    // The opposite direction on the same reader: setting the beep adds bit 0 to the 0x06 left
    // above and must not overwrite the byte with 0x01.
    OldReaderNetSettings beep = NewOldSettings();
    beep.beepOnSwipe = true;
    ASSERT_EQ(ApplyNetParams(reader, kGuard, SetNetOld(beep)).outcome, NetOutcome::Applied);
    EXPECT_EQ(reader.paramBits, 0x07);
}

TEST(SimReaderNetParams, TargetHostCommandsChangeTheHostOnly) {
    VirtualReader reader = Gateway(7);
    // Machine 7 is the upper limit of the range, so it is still included.
    ASSERT_EQ(ApplyNetParams(reader, kGuard, SetHost(Range("1", "7"))).outcome,
              NetOutcome::Applied);
    // A comparison of the whole reader, so a target-host command that also touched address, port,
    // gateway or parameters would fail.
    VirtualReader expected = Gateway(7);
    expected.targetHost = {10, 55, 0, 3};
    expected.targetHostMac = {0x02, 0x00, 0x0A, 0x37, 0x00, 0x03};
    // The fixture has 3, both modes automatic. The locked host MAC clears bit 0x01 and leaves
    // 0x02.
    expected.searchFlags = 0x02;  // the gateway's MAC mode stays as it was
    EXPECT_EQ(reader, expected);

    TargetHostBatch automatic = Range("1", "7");
    automatic.hostMacAuto = true;
    ASSERT_EQ(ApplyNetParams(reader, kGuard, SetHost(automatic)).outcome, NetOutcome::Applied);
    EXPECT_EQ(reader.searchFlags, 0x03);
    EXPECT_EQ(reader.targetHostMac, (MacBytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Any byte 19 but 0 is the automatic mode.
    reader.searchFlags = 0;
    // 0x80 has bit 0 clear, so taking only the lowest bit would give 0, and storing the byte
    // itself would give 0x80. The expected 0x01 also shows that the gateway's bit stays 0 when it
    // was 0 before.
    ASSERT_EQ(ApplyNetParams(reader, kGuard, With(SetHost(Range("1", "7")), 19, 0x80)).outcome,
              NetOutcome::Applied);
    EXPECT_EQ(reader.searchFlags, 0x01);

    VirtualReader old = Old(7);
    ASSERT_EQ(ApplyNetParams(old, kGuard, SetHostOld(Range("1", "7"))).outcome,
              NetOutcome::Applied);
    VirtualReader expectedOld = Old(7);
    // The batch holds a host MAC too, but the 13 bytes of 0xE1 are filled by the code, the range
    // and the host address sent twice. The reader's stored MAC and flags therefore stay.
    expectedOld.targetHost = {10, 55, 0, 3};
    EXPECT_EQ(old, expectedOld);
}

// Every prefix of every command is read within its bytes; a command is taken whole or not at
// all.
TEST(SimReaderNetParams, DatagramsOfEveryLengthAreReadWithinTheirBytes) {
    struct Case {
        VirtualReader reader;
        Bytes datagram;
    };
    // Each reader has the model, serial and machine number its command asks for, so a datagram
    // that is not applied can only have failed because of its length.
    const Case cases[] = {
        {Gateway(7), SetNet()},
        {Old(7), SetNetOld()},
        {Gateway(7), SetHost(Range("7", "7"))},
        {Old(7), SetHostOld(Range("7", "7"))},
    };
    for (const Case& c : cases) {
        // Runs from the empty datagram up to and including the full length, the one size at which
        // the command must be applied.
        for (std::size_t size = 0; size <= c.datagram.size(); ++size) {
            // A copy of the exact length, so that a read past its end is caught by the sanitizer.
            const Bytes prefix(c.datagram.begin(),
                               c.datagram.begin() + static_cast<std::ptrdiff_t>(size));
            // A fresh reader for each length, so a change made by one prefix cannot carry over
            // into the check of the next.
            VirtualReader reader = c.reader;
            const NetEvent event = ApplyNetParams(reader, kGuard, prefix);
            const bool whole = size == c.datagram.size();
            // The code is converted to int because a stream would print a std::uint8_t as a
            // character. Whether a prefix is unaddressed or too short does not matter here, only
            // that it is not applied.
            EXPECT_EQ(event.outcome == NetOutcome::Applied, whole)
                << std::hex << int{c.datagram[0]} << std::dec << " of " << size << " bytes";
            // Catches a command that stores its first fields before it finds the rest missing: a
            // cut datagram must leave the reader exactly as it was.
            EXPECT_EQ(reader == c.reader, !whole);
        }
    }
}

}  // namespace
}  // namespace t55::sim
