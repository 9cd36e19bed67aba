// The network settings records filled from reader-table rows, and the golden bytes of the four
// network-parameter datagrams.
#include <gtest/gtest.h>

#include <string>

#include "GoldenBytes.h"
#include "core/ReaderTable.h"
#include "core/Validation.h"
#include "protocol/NetParams.h"

namespace t55::protocol {
namespace {

using t55::testing::Compact;
using t55::testing::HexOf;

// Four different bytes, so a swapped order would show in the 13579BDF that ends the guarded
// datagrams.
constexpr WriteGuard kGuard{0x13, 0x57, 0x9B, 0xDF};

// A cross-gateway reader's row as the table shows it after its 0xF2 report.
core::ReaderRow GatewayRow(const std::string& params, const std::string& searchFlags) {
    // The order of the entries matters, as the row is read by position. The gateway's address and
    // MAC come before the host's here, while the 0xF9 datagram carries the host's first, so mixing
    // up the two pairs would show in the golden bytes.
    return {"00258",
            "010.055.000.007",
            "255.255.255.000",
            "40000",
            params,
            "010.055.000.001",
            "00-1A-2B-3C-4D-5E",
            "010.055.000.100",
            "A1-B2-C3-D4-E5-F6",
            searchFlags,
            "254-000-001-002",
            "09:05:07"};
}

// An old reader's row after its 0xF1 report: no port, parameters, gateway or MACs.
core::ReaderRow OldRow() {
    // The empty entries hold their places: without them the host address and the serial would
    // slide into other columns.
    return {"00005", "010.000.000.007", "255.255.255.000", "", "", "", "", "192.168.001.100", "",
            "",      "001-002-003-004", "09:05:07"};
}

TEST(FillReaderNetSettings, ReadsTheRowByPositionAndTheReportedBits) {
    const ReaderNetSettings s = FillReaderNetSettings(GatewayRow("13", "3"));
    EXPECT_EQ(s.machineNo, "00258");
    // The groups stay texts with their leading zeros. They become numbers only in the encoders,
    // which is also where a bad group would be rejected.
    EXPECT_EQ(s.readerIp, (OctetTexts{"010", "055", "000", "007"}));
    EXPECT_EQ(s.subnetMask, (OctetTexts{"255", "255", "255", "000"}));
    EXPECT_EQ(s.gatewayIp, (OctetTexts{"010", "055", "000", "001"}));
    EXPECT_EQ(s.hostIp, (OctetTexts{"010", "055", "000", "100"}));
    EXPECT_EQ(s.gatewayMac, (MacTexts{"00", "1A", "2B", "3C", "4D", "5E"}));
    EXPECT_EQ(s.hostMac, (MacTexts{"A1", "B2", "C3", "D4", "E5", "F6"}));
    EXPECT_EQ(s.port, "40000");
    EXPECT_EQ(s.factorySerial, "254-000-001-002");
    // 13: beep (1), card leave (4), resend index 1 (8); no DHCP.
    EXPECT_TRUE(s.beepOnSwipe);
    EXPECT_FALSE(s.dhcp);
    EXPECT_TRUE(s.cardLeaveReport);
    EXPECT_EQ(s.resendIndex, 1);
    // Search flags 3 set both: bit 1 is the host's MAC and bit 2 the gateway's.
    EXPECT_TRUE(s.hostMacAuto);
    EXPECT_TRUE(s.gatewayMacAuto);
    // The byte sent has its own layout, different from the 13 in the row: beep 0x01, host MAC
    // 0x02, gateway MAC 0x04, card leave 0x10 and resend index 1 shifted up five bits, 0x20, add
    // up to 0x37.
    EXPECT_EQ(SettingsFlags(s), 0x37);
}

TEST(FillReaderNetSettings, BlankSettingColumnsGiveTheDefaults) {
    struct Case {
        const char* name;
        core::ReaderRow row;
        std::string port;
        bool beep, hostAuto, gatewayAuto;
    };
    // A blank is not the same as "0". Blank search flags turn both automatic MACs on, as 3 would,
    // while "0" turns both off. Likewise blank parameters leave the beep on and "0" switches it
    // off. A column of spaces counts as blank.
    const Case cases[] = {
        // No parameters: port 39169 whatever the port column says, parameter bits 1.
        {"blank parameters", GatewayRow("  ", "0"), "39169", true, false, false},
        {"blank search flags", GatewayRow("0", " "), "40000", false, true, true},
        {"search flags 2: the gateway only", GatewayRow("0", "2"), "40000", false, false, true},
        {"an old reader's row", OldRow(), "39169", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReaderNetSettings s = FillReaderNetSettings(c.row);
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.beepOnSwipe, c.beep);
        EXPECT_EQ(s.hostMacAuto, c.hostAuto);
        EXPECT_EQ(s.gatewayMacAuto, c.gatewayAuto);
    }
    // Short texts give short groups, not a fault.
    const ReaderNetSettings old = FillReaderNetSettings(OldRow());
    // The group count is fixed, so an empty column still gives four empty address groups and six
    // empty MAC groups.
    EXPECT_EQ(old.gatewayIp, (OctetTexts{"", "", "", ""}));
    EXPECT_EQ(old.hostMac, (MacTexts{"", "", "", "", "", ""}));
    // Only a blank falls back to the default: parameters that hold something other than a number
    // throw.
    EXPECT_THROW(FillReaderNetSettings(GatewayRow("x", "0")), core::ConversionError);
}

TEST(FillOldReaderNetSettings, PortFromTheRowOrTheDefaultAndBeepSet) {
    const OldReaderNetSettings s = FillOldReaderNetSettings(OldRow());
    EXPECT_EQ(s.machineNo, "00005");
    EXPECT_EQ(s.readerIp, (OctetTexts{"010", "000", "000", "007"}));
    EXPECT_EQ(s.hostIp, (OctetTexts{"192", "168", "001", "100"}));
    // The port column of this row is empty, so the default is used. The last check of this test
    // shows a filled column being taken over.
    EXPECT_EQ(s.port, "39169");
    EXPECT_EQ(s.factorySerial, "001-002-003-004");
    EXPECT_TRUE(s.beepOnSwipe);
    EXPECT_EQ(FillOldReaderNetSettings(GatewayRow("1", "0")).port, "40000");
}

TEST(SettingsFlags, BitsAndTheResendIndex) {
    ReaderNetSettings s;
    s.hostMacAuto = false;
    s.gatewayMacAuto = false;
    struct Case {
        bool beep, host, gateway, dhcp, leave;
        int resend;
        std::uint8_t flags;
    };
    // The first rows set one flag at a time, so a swapped pair of bits cannot hide. The resend
    // index fills the top three bits: 4 becomes 4 << 5 = 0x80, and -1 keeps its low three bits, 7
    // << 5 = 0xE0.
    const Case cases[] = {
        {false, false, false, false, false, 0, 0x00},
        {true, false, false, false, false, 0, 0x01},
        {false, true, false, false, false, 0, 0x02},
        {false, false, true, false, false, 0, 0x04},
        {false, false, false, true, false, 0, 0x08},
        {false, false, false, false, true, 0, 0x10},
        {false, false, false, false, false, 4, 0x80},
        {false, false, false, false, false, -1, 0xE0},  // no entry chosen: sent as 7
        {true, true, true, true, true, -1, 0xFF},
    };
    // Every field is set anew in each round, so no case depends on the one before it.
    for (const Case& c : cases) {
        s.beepOnSwipe = c.beep;
        s.hostMacAuto = c.host;
        s.gatewayMacAuto = c.gateway;
        s.dhcp = c.dhcp;
        s.cardLeaveReport = c.leave;
        s.resendIndex = c.resend;
        EXPECT_EQ(SettingsFlags(s), c.flags) << c.resend;
    }
}

TEST(NetParamsEncoders, GoldenBytes) {
    const ReaderNetSettings unchanged = FillReaderNetSettings(GatewayRow("13", "3"));
    ReaderNetSettings locked = FillReaderNetSettings(GatewayRow("0", "0"));
    locked.readerIp = {"010", " 55", "$FF", "+7"};  // integer texts, leading zeros decimal
    locked.hostMac = {"a1", "B2", "c", "0D4", "e5", "F6"};

    OldReaderNetSettings old = FillOldReaderNetSettings(OldRow());
    old.port = "1";  // shown, never sent
    OldReaderNetSettings quiet = old;
    quiet.beepOnSwipe = false;

    TargetHostBatch all;
    all.allReaders = true;
    all.firstMachineNo = "x";  // not read with every reader
    all.hostIp = {"192", "168", "1", "100"};
    all.hostMac = {"12", "34", "56", "78", "9a", "bc"};
    TargetHostBatch range = all;
    range.allReaders = false;
    range.firstMachineNo = " 5 ";
    range.lastMachineNo = "1";  // first above last: sent as entered
    range.hostMacAuto = false;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string golden;
    };
    const Case cases[] = {
        {"0xF9 unchanged from its row: automatic MACs are all FF",
         EncodeSetNetParams(ReaderNetParamsOf(unchanged), kGuard),
         "F9 0A370007 FFFFFF00 0A370064 FFFFFFFFFFFF 0A370001 FFFFFFFFFFFF 0201 409C FE000102 37 "
         "13579BDF"},
        {"0xF9 with locked MACs", EncodeSetNetParams(ReaderNetParamsOf(locked), kGuard),
         "F9 0A37FF07 FFFFFF00 0A370064 A1B20CD4E5F6 0A370001 001A2B3C4D5E 0201 409C FE000102 00 "
         "13579BDF"},
        {"0xF0 has no port and no guard", EncodeSetNetParamsOld(OldReaderNetParamsOf(old)),
         "F0 0A000007 FFFFFF00 C0A80164 0500 01020304 01"},
        {"0xF0 without beep", EncodeSetNetParamsOld(OldReaderNetParamsOf(quiet)),
         "F0 0A000007 FFFFFF00 C0A80164 0500 01020304 00"},
        {"0xE8 for every reader",
         EncodeSetTargetHostRange(TargetHostValuesOf(core::TargetHostDialog::CrossGateway, all),
                                  kGuard),
         "E8 0000 FFFF C0A80164 C0A80164 FFFFFFFFFFFF 01 13579BDF"},
        {"0xE8 for a range",
         EncodeSetTargetHostRange(TargetHostValuesOf(core::TargetHostDialog::CrossGateway, range),
                                  kGuard),
         "E8 0500 0100 C0A80164 C0A80164 123456789ABC 00 13579BDF"},
        {"0xE1 for every reader",
         EncodeSetTargetHostRangeOld(TargetHostValuesOf(core::TargetHostDialog::OldModel, all)),
         "E1 0000 FFFF C0A80164 C0A80164"},
        {"0xE1 for a range",
         EncodeSetTargetHostRangeOld(TargetHostValuesOf(core::TargetHostDialog::OldModel, range)),
         "E1 0500 0100 C0A80164 C0A80164"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HexOf(c.bytes), Compact(c.golden)) << c.name;
    }
    EXPECT_EQ(EncodeSetNetParams(ReaderNetParamsOf(unchanged), kGuard).size(), setNetParams::kSize);
    EXPECT_EQ(EncodeSetNetParamsOld(OldReaderNetParamsOf(old)).size(), setNetParamsOld::kSize);
    EXPECT_EQ(EncodeSetTargetHostRange(
                  TargetHostValuesOf(core::TargetHostDialog::CrossGateway, all), kGuard)
                  .size(),
              targetHostRange::kSize);
    EXPECT_EQ(EncodeSetTargetHostRangeOld(TargetHostValuesOf(core::TargetHostDialog::OldModel, all))
                  .size(),
              targetHostRange::kSizeOld);
}

TEST(NetParamsEncoders, MachineNumbersAndPortsByTheTwoByteRule) {
    ReaderNetSettings s = FillReaderNetSettings(GatewayRow("0", "0"));
    s.machineNo = "-5";
    s.port = "65535";
    const auto bytes = EncodeSetNetParams(ReaderNetParamsOf(s), kGuard);
    EXPECT_EQ(bytes[setNetParams::kMachineNo], 0xFB);
    EXPECT_EQ(bytes[setNetParams::kMachineNo + 1], 0x00);
    EXPECT_EQ(bytes[setNetParams::kPort], 0xFF);
    EXPECT_EQ(bytes[setNetParams::kPort + 1], 0xFF);
    s.machineNo = "abc";
    EXPECT_THROW(EncodeSetNetParams(ReaderNetParamsOf(s), kGuard), core::ConversionError);
}

}  // namespace
}  // namespace t55::protocol
