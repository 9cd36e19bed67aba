// Discovery: the two requests, and the parameter reports turned into reader-table rows.
#include <gtest/gtest.h>

#include "core/HexText.h"
#include "protocol/Discovery.h"
#include "protocol/Dispatch.h"

namespace t55::protocol {
namespace {

using Row = core::ReaderRow;

// value() throws on malformed hex, so a typing error in a test ends that test instead of feeding
// it an empty datagram.
std::vector<std::uint8_t> Bytes(std::string_view hex) {
    return core::ParseHexPairs(hex).value();
}

// Each call gets a new state and new inputs, so no datagram can influence the next. The default
// time has single-digit parts and is where the "09:05:07" in the expected rows comes from, zero
// padding included.
Dispatched Receive(std::string_view hex, TimeOfDay at = {9, 5, 7}) {
    ConsoleState state;
    DecodeInputs inputs;
    inputs.receivedAt = at;
    return DispatchDatagram(Bytes(hex), state, inputs);
}

// Expects exactly one effect, a reader row. The check is non-fatal because a fatal GoogleTest
// assertion cannot be used in a function that returns a value. With no effect, or one of another
// kind, an empty Row comes back and the caller's comparison fails as well.
Row RowOf(const Dispatched& dispatched) {
    EXPECT_EQ(dispatched.effects.size(), 1U);
    const auto* reader = dispatched.effects.empty()
                             ? nullptr
                             : std::get_if<ReaderEffect>(&dispatched.effects.front());
    return reader == nullptr ? Row{} : reader->columns;
}

TEST(Discovery, RequestsAreOneByte) {
    EXPECT_EQ(EncodeSearchReaders(), std::vector<std::uint8_t>{0xA5});
    EXPECT_EQ(EncodeRequestGatewayParams(), std::vector<std::uint8_t>{0xA6});
    // Heard back from our own broadcast, they do nothing.
    EXPECT_TRUE(Receive("a5").effects.empty());
    EXPECT_TRUE(Receive("a6").effects.empty());
}

struct ReportCase {
    const char* name;
    const char* hex;
    Row row;
};

// A row's columns are machine, address, mask, port, params, gateway address and MAC, host address
// and MAC, flags, serial and time.
TEST(Discovery, ReportsBecomeRowsInTheTableFormats) {
    // Port and machine number are low byte first: 01 99 is 0x9901 = 39169 and 02 01 is 0x0102 =
    // 258. Addresses, MACs and serials keep their byte order. The 0xF2 datagram carries flags
    // before params, but the row shows params (200) in the fifth column and flags (3) in the
    // tenth. A field that 0xF1 does not have stays an empty text, whereas a field cut off the end
    // of 0xF2 is shown as zero, so a MAC of which only 00 11 arrived becomes 00-11-00-00-00-00.
    const ReportCase cases[] = {
        {"0xF1, older model",
         // F1 | 10.0.0.7 | 255.255.255.0 | 192.168.1.100 | machine 5 | serial 1 2 3 4
         "f1"
         "0a000007"
         "ffffff00"
         "c0a80164"
         "0500"
         "01020304",
         {"00005", "010.000.000.007", "255.255.255.000", "", "", "", "", "192.168.001.100", "", "",
          "001-002-003-004", "09:05:07"}},
        {"0xF1 with bytes past its fields",
         "f1"
         "c0a80105"
         "ffff0000"
         "00000000"
         "ffff"
         "0cc803ff"
         "deadbeef",
         {"65535", "192.168.001.005", "255.255.000.000", "", "", "", "", "000.000.000.000", "", "",
          "012-200-003-255", "09:05:07"}},
        {"0xF2, cross-gateway model",
         // F2 | ip | mask | port 39169 | machine 258 | gateway | gw MAC | host | host MAC |
         // flags 3 | params 200 | serial
         "f2"
         "0a370007"
         "ffffff00"
         "0199"
         "0201"
         "0a370001"
         "001a2b3c4d5e"
         "0a370064"
         "a1b2c3d4e5f6"
         "03"
         "c8"
         "fe000102",
         {"00258", "010.055.000.007", "255.255.255.000", "39169", "200", "010.055.000.001",
          "00-1A-2B-3C-4D-5E", "010.055.000.100", "A1-B2-C3-D4-E5-F6", "3", "254-000-001-002",
          "09:05:07"}},
        {"0xF2 ending after byte 18: zeros in the missing fields",
         "f2"
         "c0a80105"
         "ffffff00"
         "1000"
         "0700"
         "c0a80101"
         "0011",
         {"00007", "192.168.001.005", "255.255.255.000", "00016", "0", "192.168.001.001",
          "00-11-00-00-00-00", "000.000.000.000", "00-00-00-00-00-00", "0", "000-000-000-000",
          "09:05:07"}},
        {"0xF1 of one byte",
         "f1",
         {"00000", "000.000.000.000", "000.000.000.000", "", "", "", "", "000.000.000.000", "", "",
          "000-000-000-000", "09:05:07"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RowOf(Receive(c.hex)), c.row);
    }
}

TEST(Discovery, ColumnsKeepTheirWidthsForReadingByPosition) {
    // The small values matter here: 01020304 would be only seven characters without padding, so a
    // lost leading zero changes a width.
    const Row row =
        RowOf(Receive("f2"
                      "01020304"
                      "05060708"
                      "0100"
                      "0100"
                      "090a0b0c"
                      "0a0b0c0d0e0f"
                      "0d0e0f10"
                      "ffffffffffff"
                      "ff"
                      "00"
                      "00000000"));
    // Four groups of three digits with three separators make 15 characters, which puts the
    // separators at 3, 7 and 11. Addresses use dots and the serial uses hyphens.
    for (const std::size_t column :
         {core::column::kReaderIp, core::column::kMask, core::column::kGatewayIp,
          core::column::kTargetHostIp, core::column::kSerial}) {
        // Fatal on purpose: the loop below reads up to position 11, which a shorter text might not
        // have.
        ASSERT_EQ(row[column].size(), 15U) << column;
        for (const std::size_t at : {3U, 7U, 11U}) {
            EXPECT_TRUE(row[column][at] == '.' || row[column][at] == '-') << row[column];
        }
    }
    // Six pairs of hex digits and five hyphens make 17 characters.
    for (const std::size_t column : {core::column::kGatewayMac, core::column::kTargetHostMac}) {
        EXPECT_EQ(row[column].size(), 17U);
    }
    EXPECT_EQ(row[core::column::kMachineNo].size(), 5U);
    EXPECT_EQ(row[core::column::kPort], "00001");
    EXPECT_EQ(row[core::column::kTargetHostMac], "FF-FF-FF-FF-FF-FF");
}

TEST(Discovery, TextFormats) {
    // The second argument is a minimum width: 5 is padded to five digits, while 123456 keeps its
    // six.
    EXPECT_EQ(PaddedDecimal(5, 5), "00005");
    EXPECT_EQ(PaddedDecimal(65535, 5), "65535");
    EXPECT_EQ(PaddedDecimal(123456, 5), "123456");
    EXPECT_EQ(TimeText({0, 0, 0}), "00:00:00");
    EXPECT_EQ(TimeText({23, 59, 9}), "23:59:09");
    const TimeOfDay now = LocalTimeOfDay();
    // The current time cannot be predicted, so only the ranges of hour and minute are checked.
    EXPECT_TRUE(now.hour >= 0 && now.hour < 24 && now.minute >= 0 && now.minute < 60);
}

TEST(Discovery, WithoutAGivenTimeTheRowCarriesTheLocalTime) {
    ConsoleState state;
    // The clock is read on both sides of the dispatch because the second may change in between.
    // The row's time has to match one of the two readings, where a single reading would make the
    // test fail now and then.
    const TimeOfDay before = LocalTimeOfDay();
    const Row row = RowOf(DispatchDatagram(Bytes("f1"), state, DecodeInputs{}));
    const TimeOfDay after = LocalTimeOfDay();
    EXPECT_TRUE(row[core::column::kTime] == TimeText(before) ||
                row[core::column::kTime] == TimeText(after))
        << row[core::column::kTime];
}

}  // namespace
}  // namespace t55::protocol
