// Card data reports through the dispatcher with one console state across datagrams: sector data
// in fragments (in order, out of order, out of range, with a card swipe in between), the area
// read and update results with their display replies, and block data with its acknowledgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "EffectsText.h"
#include "GoldenBytes.h"
#include "core/HexText.h"
#include "protocol/CardData.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "protocol/Effects.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;
using t55::testing::Compact;
using t55::testing::ExpectEffectsAndCardBufferKept;
using t55::testing::HexOf;
using t55::testing::MarkedState;
using t55::testing::SameEffects;
using t55::testing::Spaces;

// The reader of every report here: 10.1.2.3, machine number 5. Replies must go there, not to
// the console's destination address.
const Bytes kReader{10, 1, 2, 3};
const std::string kReaderAddress = "10.1.2.3";
const Bytes kSerial{0x9C, 0x2E, 0x5F, 0x0B};  // shown as 0B5F2E9C
const Bytes kOtherSerial{0x01, 0x02, 0x03, 0x04};

constexpr std::size_t kSectorSize = 48;
constexpr std::size_t kSectorStart = 10;  // SectorBuffer inside CardBuffer
constexpr std::size_t kSectorEnd = 778;   // one past its last byte

// What a reader sends for sector s: 48 bytes that differ from those of every other sector.
Bytes SectorBytes(std::size_t s) {
    Bytes bytes(kSectorSize);
    for (std::size_t j = 0; j < kSectorSize; ++j) {
        bytes[j] = static_cast<std::uint8_t>(0x80U + s * 5U + j);
    }
    return bytes;
}

// A 0xC3 fragment carrying SectorBytes(first) ... for `carried` sectors (the count byte by
// default), whatever the header claims.
Bytes Fragment(std::uint8_t total, std::uint8_t first, std::uint8_t count, std::uint16_t sequence,
               const Bytes& serial = kSerial, int carried = -1) {
    Bytes bytes{0xC3};
    bytes.insert(bytes.end(), kReader.begin(), kReader.end());
    bytes.insert(bytes.end(), {0x05, 0x00, static_cast<std::uint8_t>(sequence & 0xFFU),
                               static_cast<std::uint8_t>(sequence >> 8U), total, first, count});
    bytes.insert(bytes.end(), serial.begin(), serial.end());
    const std::size_t sectors = carried < 0 ? count : static_cast<std::size_t>(carried);
    for (std::size_t i = 0; i < sectors; ++i) {
        const Bytes sector = SectorBytes(first + i);
        bytes.insert(bytes.end(), sector.begin(), sector.end());
    }
    return bytes;
}

std::string FragmentLine(unsigned sequence, unsigned total) {
    return "接收：读卡器IP地址[10.1.2.3],机号[5],数据包序号[" + std::to_string(sequence) +
           "],总接收扇区数[" + std::to_string(total) + "]";
}

Bytes Sectors(const CardBuffer& card, std::size_t first, std::size_t count) {
    const auto from =
        card.begin() + static_cast<std::ptrdiff_t>(kSectorStart + first * kSectorSize);
    return Bytes(from, from + static_cast<std::ptrdiff_t>(count * kSectorSize));
}

std::string HexOfSectors(const std::vector<Bytes>& sectors) {
    std::string hex;
    for (const Bytes& sector : sectors) {
        hex += HexOf(sector);
    }
    return hex;
}

Dispatched Dispatch(const Bytes& datagram, ConsoleState& state) {
    return DispatchDatagram(datagram, state, DecodeInputs{});
}

TEST(SectorData, ThreeFragmentsInOrderCompleteOnTheLast) {
    ConsoleState state;
    EXPECT_TRUE(SameEffects(Dispatch(Fragment(5, 0, 2, 1), state).effects,
                            (Effects{ReportEffect{FragmentLine(1, 5)}})));
    EXPECT_TRUE(SameEffects(Dispatch(Fragment(5, 2, 2, 2), state).effects,
                            (Effects{ReportEffect{FragmentLine(2, 5)}})));
    const Dispatched last = Dispatch(Fragment(5, 4, 1, 3), state);
    const std::string data = HexOfSectors(
        {SectorBytes(0), SectorBytes(1), SectorBytes(2), SectorBytes(3), SectorBytes(4)});
    ASSERT_EQ(data.size(), 480U);
    EXPECT_TRUE(SameEffects(last.effects, (Effects{ReportEffect{FragmentLine(3, 5)},
                                                   CardEffect{"0B5F2E9C"}, DataEffect{data}})));
    EXPECT_EQ(Bytes(state.cardBuffer.begin(), state.cardBuffer.begin() + 4), kSerial);
    for (std::size_t s = 0; s < 5; ++s) {
        EXPECT_EQ(Sectors(state.cardBuffer, s, 1), SectorBytes(s)) << "sector " << s;
    }
}

TEST(SectorData, LastFragmentFirstShowsWhatTheBufferHolds) {
    // A fresh window: the sectors not yet received are zeros.
    ConsoleState fresh;
    const Dispatched alone = Dispatch(Fragment(5, 4, 1, 9), fresh);
    EXPECT_TRUE(SameEffects(
        alone.effects, (Effects{ReportEffect{FragmentLine(9, 5)}, CardEffect{"0B5F2E9C"},
                                DataEffect{std::string(4 * 96, '0') + HexOf(SectorBytes(4))}})));

    // What an earlier transfer left stays until overwritten: the next transfer's last
    // fragment, arriving first, shows it for the missing sectors.
    ConsoleState state;
    Dispatch(Fragment(3, 0, 3, 1, kOtherSerial), state);
    const Dispatched early = Dispatch(Fragment(4, 3, 1, 2), state);
    EXPECT_TRUE(SameEffects(early.effects,
                            (Effects{ReportEffect{FragmentLine(2, 4)}, CardEffect{"0B5F2E9C"},
                                     DataEffect{HexOfSectors({SectorBytes(0), SectorBytes(1),
                                                              SectorBytes(2), SectorBytes(3)})}})));

    // The earlier fragments arriving late complete nothing more.
    EXPECT_TRUE(SameEffects(Dispatch(Fragment(4, 0, 2, 3), state).effects,
                            (Effects{ReportEffect{FragmentLine(3, 4)}})));
}

// Fragments whose header claims more than exists: nothing outside SectorBuffer changes (apart
// from the serial in bytes 0 to 3), only the sectors that fit are copied, and completion is
// still judged by first + count against the total.
TEST(SectorData, OutOfRangeFragmentsAreClipped) {
    struct Case {
        const char* name;
        Bytes datagram;
        std::vector<std::size_t> copied;  // sectors that now hold SectorBytes(s)
        bool completes;
        std::size_t shown;  // sectors in Memo1 when it completes
    };
    const std::vector<Case> cases{
        {"five sectors, the most a datagram holds", Fragment(5, 0, 5, 1), {0, 1, 2, 3, 4}, true, 5},
        {"first + count past 16", Fragment(17, 14, 3, 1), {14, 15}, true, 16},
        {"first + count past 16, more than five",
         Fragment(20, 12, 8, 1),
         {12, 13, 14, 15},
         true,
         16},
        {"count above 5: the sixth lies past 269 bytes",
         Fragment(6, 0, 6, 1),
         {0, 1, 2, 3, 4},
         true,
         6},
        {"count 255", Fragment(16, 3, 255, 1, kSerial, 6), {3, 4, 5, 6, 7}, true, 16},
        {"total above 16, not complete", Fragment(20, 0, 2, 1), {0, 1}, false, 0},
        {"total above 16, completed by the last sector", Fragment(20, 15, 5, 1), {15}, true, 16},
        {"total 255", Fragment(255, 0, 1, 1), {0}, false, 0},
        {"first 255", Fragment(5, 255, 1, 1), {}, true, 5},
        {"first 255, count 255, total 255", Fragment(255, 255, 255, 1, kSerial, 5), {}, true, 16},
        {"first 16", Fragment(17, 16, 1, 1), {}, true, 16},
        {"total 0, nothing carried", Fragment(0, 0, 0, 1), {}, true, 0},
        {"total 0, one sector", Fragment(0, 7, 1, 1), {7}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConsoleState state = MarkedState();
        CardBuffer expected = state.cardBuffer;
        std::copy(kSerial.begin(), kSerial.end(), expected.begin());
        for (const std::size_t s : c.copied) {
            const Bytes sector = SectorBytes(s);
            std::copy(sector.begin(), sector.end(),
                      expected.begin() + static_cast<std::ptrdiff_t>(kSectorStart + s * 48));
        }
        const Dispatched result = Dispatch(c.datagram, state);
        EXPECT_EQ(state.cardBuffer, expected);
        ASSERT_FALSE(result.effects.empty());
        EXPECT_TRUE(std::holds_alternative<ReportEffect>(result.effects[0]));
        if (c.completes) {
            const Effects tail{CardEffect{"0B5F2E9C"},
                               DataEffect{HexOf(Sectors(expected, 0, c.shown))}};
            EXPECT_EQ(Effects(result.effects.begin() + 1, result.effects.end()), tail);
        } else {
            EXPECT_EQ(result.effects.size(), 1U);
        }
        // The bytes behind SectorBuffer and those between the serial and it are never written.
        for (std::size_t i = 4; i < kSectorStart; ++i) {
            EXPECT_EQ(state.cardBuffer[i], static_cast<std::uint8_t>(i * 7U + 3U)) << i;
        }
        for (std::size_t i = kSectorEnd; i < state.cardBuffer.size(); ++i) {
            EXPECT_EQ(state.cardBuffer[i], static_cast<std::uint8_t>(i * 7U + 3U)) << i;
        }
    }
}

// A fragment shorter than its count: the missing bytes are zeros, within the receive buffer.
TEST(SectorData, FragmentCutShortCopiesZeros) {
    ConsoleState state = MarkedState();
    Bytes datagram = Fragment(2, 0, 2, 1, kSerial, 0);
    datagram.insert(datagram.end(), {0xAA, 0xBB, 0xCC});
    const Dispatched result = Dispatch(datagram, state);
    Bytes sector0(kSectorSize, 0);
    sector0[0] = 0xAA;
    sector0[1] = 0xBB;
    sector0[2] = 0xCC;
    EXPECT_EQ(Sectors(state.cardBuffer, 0, 1), sector0);
    EXPECT_EQ(Sectors(state.cardBuffer, 1, 1), Bytes(kSectorSize, 0));
    EXPECT_TRUE(SameEffects(result.effects,
                            (Effects{ReportEffect{FragmentLine(1, 2)}, CardEffect{"0B5F2E9C"},
                                     DataEffect{HexOf(sector0) + std::string(96, '0')}})));

    // The code byte alone: serial zeros, total 0, complete with nothing to show.
    ConsoleState bare = MarkedState();
    const Dispatched code = Dispatch({0xC3}, bare);
    EXPECT_TRUE(SameEffects(
        code.effects,
        (Effects{ReportEffect{"接收：读卡器IP地址[0.0.0.0],机号[0],数据包序号[0],总接收扇区数[0]"},
                 CardEffect{"00000000"}, DataEffect{""}})));
}

// A card swipe between two fragments takes CardBuffer[0..3] but leaves the sectors; the
// completing fragment puts its own serial back before Edit1 is set.
TEST(SectorData, CardSwipeBetweenFragments) {
    ConsoleState state;
    Dispatch(Fragment(3, 0, 2, 1), state);
    const Bytes sectorsBefore = Sectors(state.cardBuffer, 0, 16);
    const Bytes swipe{0xD1, 10, 1, 2, 3, 0x05, 0x00, 0x07, 0x00, 0x44, 0x33, 0x22, 0x11};
    const Dispatched swiped = Dispatch(swipe, state);
    ASSERT_EQ(swiped.effects.size(), 3U);
    EXPECT_EQ(swiped.effects[1], Effect{CardEffect{"11223344"}});
    EXPECT_EQ(Bytes(state.cardBuffer.begin(), state.cardBuffer.begin() + 4),
              (Bytes{0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(Sectors(state.cardBuffer, 0, 16), sectorsBefore);

    const Dispatched last = Dispatch(Fragment(3, 2, 1, 2), state);
    EXPECT_TRUE(SameEffects(
        last.effects,
        (Effects{ReportEffect{FragmentLine(2, 3)}, CardEffect{"0B5F2E9C"},
                 DataEffect{HexOfSectors({SectorBytes(0), SectorBytes(1), SectorBytes(2)})}})));
    EXPECT_EQ(Bytes(state.cardBuffer.begin(), state.cardBuffer.begin() + 4), kSerial);
}

// The machine number of the replies comes from Edit2, the port from UdpPort.
DecodeInputs Inputs(std::string machineText = "4660") {
    DecodeInputs inputs;
    inputs.machineText = std::move(machineText);
    inputs.udpPort = 40123;
    return inputs;
}

// The cmdShowText2 reply: machine 0x1234 by default, sound 1, the fixed 20, the GBK text padded
// to 34 bytes with spaces.
SendEffect Reply(std::string_view gbkHex, std::string_view machineHex = "3412") {
    const std::string text = Compact(gbkHex);
    const auto bytes = core::ParseHexPairs("5A" + std::string(machineHex) + "0114" + text +
                                           Spaces(34 - text.size() / 2));
    EXPECT_TRUE(bytes.has_value());
    return SendEffect{kReaderAddress, 40123, bytes.value_or(Bytes{})};
}

constexpr std::string_view kCardReadGbk = "B6C1 BFA8 B3C9 B9A6 A3A1";            // 读卡成功！
constexpr std::string_view kWrongOldGbk = "BEC9 C3DC C2EB B2BB D5FD C8B7 A3A1";  // 旧密码不正确！
constexpr std::string_view kError7Gbk = "B4ED CEF3 B4FA C2EB A3BA 37";           // 错误代码：7
constexpr std::string_view kError255Gbk = "B4ED CEF3 B4FA C2EB A3BA 323535";  // 错误代码：255
constexpr std::string_view kPasswordChangedGbk = "BFA8 C3DC C2EB D0DE B8C4 B3C9 B9A6 A3A1";
constexpr std::string_view kDataWrittenGbk = "D0B4 CAFD BEDD B3C9 B9A6 A3A1";  // 写数据成功！

const Bytes kAreaCard{0x78, 0x56, 0x34, 0x12};  // shown as 12345678

Bytes AreaData() {
    Bytes data(48);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(0xD0U + i);
    }
    return data;
}

Bytes AreaRead(std::uint8_t areas, std::uint8_t area, std::uint8_t result) {
    Bytes bytes{0xC5};
    bytes.insert(bytes.end(), kReader.begin(), kReader.end());
    bytes.insert(bytes.end(), {0x05, 0x00, areas});
    bytes.insert(bytes.end(), kAreaCard.begin(), kAreaCard.end());
    bytes.insert(bytes.end(), {area, result});
    const Bytes data = AreaData();
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::string AreaLine(unsigned areas, unsigned area, unsigned result) {
    return "接收：读卡器IP地址[10.1.2.3],机号[5],共接收到卡号[12345678]的" + std::to_string(areas) +
           "个区返回,其中[" + std::to_string(area) + "]区返回代码为[" + std::to_string(result) +
           "]";
}

struct ReplyCase {
    const char* name;
    Bytes datagram;
    DecodeInputs inputs;
    Effects expected;
};

void ExpectReplies(const std::vector<ReplyCase>& cases) {
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEffectsAndCardBufferKept(c.datagram, c.inputs, c.expected);
    }
}

// The reply goes out first, then Edit1, Memo2 and Memo1.
TEST(CardAreaRead, ReplyThenCardLineAndData) {
    const std::string data = HexOf(AreaData());
    ASSERT_EQ(data.size(), 96U);
    ExpectReplies({
        {"success",
         AreaRead(2, 3, 0),
         Inputs(),
         {Reply(kCardReadGbk), CardEffect{"12345678"},
          ReportEffect{AreaLine(2, 3, 0) + ",卡内数据如下"}, DataEffect{data}}},
        // "旧密码不正确！" is 14 bytes: 20 spaces follow.
        {"wrong old password",
         AreaRead(1, 0, 12),
         Inputs(),
         {Reply(kWrongOldGbk), CardEffect{"12345678"}, ReportEffect{AreaLine(1, 0, 12)},
          DataEffect{""}}},
        {"error code 7",
         AreaRead(1, 15, 7),
         Inputs(),
         {Reply(kError7Gbk), CardEffect{"12345678"}, ReportEffect{AreaLine(1, 15, 7)},
          DataEffect{""}}},
        {"error code 255",
         AreaRead(255, 255, 255),
         Inputs(),
         {Reply(kError255Gbk), CardEffect{"12345678"}, ReportEffect{AreaLine(255, 255, 255)},
          DataEffect{""}}},
        // Edit2's 70000 goes out by the two-byte rule; the report's machine number 5 plays no
        // part in the reply.
        {"machine number of the reply from Edit2",
         AreaRead(1, 1, 0),
         Inputs("70000"),
         {Reply(kCardReadGbk, "7011"), CardEffect{"12345678"},
          ReportEffect{AreaLine(1, 1, 0) + ",卡内数据如下"}, DataEffect{data}}},
        {"the code byte alone",
         {0xC5},
         Inputs(),
         {SendEffect{"0.0.0.0", 40123, Reply(kCardReadGbk).bytes}, CardEffect{"00000000"},
          ReportEffect{"接收：读卡器IP地址[0.0.0.0],机号[0],共接收到卡号[00000000]的0个区返回,"
                       "其中[0]区返回代码为[0],卡内数据如下"},
          DataEffect{std::string(96, '0')}}},
    });
}

Bytes AreaUpdate(std::uint8_t kind, std::uint8_t area, std::uint8_t result) {
    Bytes bytes{0xCD, kind};
    bytes.insert(bytes.end(), kReader.begin(), kReader.end());
    bytes.insert(bytes.end(), {0xEE, 0xEE, 0xEE});  // not read
    bytes.insert(bytes.end(), kAreaCard.begin(), kAreaCard.end());
    bytes.insert(bytes.end(), {area, result});
    return bytes;
}

TEST(CardAreaUpdate, ReplyThenTheBoxOnlyForItsTwoKinds) {
    ExpectReplies({
        {"password of area 3 changed",
         AreaUpdate(0x3A, 3, 0),
         Inputs(),
         {Reply(kPasswordChangedGbk),
          MessageEffect{"更改卡第3区密码：卡号[12345678],提示：成功！"}}},
        {"password change, wrong old password",
         AreaUpdate(0x3A, 0, 12),
         Inputs(),
         {Reply(kWrongOldGbk),
          MessageEffect{"更改卡第0区密码：卡号[12345678],提示：旧密码不正确！"}}},
        {"password change, error code 7",
         AreaUpdate(0x3A, 15, 7),
         Inputs(),
         {Reply(kError7Gbk), MessageEffect{"更改卡第15区密码：卡号[12345678],提示：错误代码：7"}}},
        {"data written to area 15",
         AreaUpdate(0x3D, 15, 0),
         Inputs(),
         {Reply(kDataWrittenGbk), MessageEffect{"写数据到卡第15区：卡号[12345678],提示：成功！"}}},
        {"data write, wrong old password",
         AreaUpdate(0x3D, 1, 12),
         Inputs(),
         {Reply(kWrongOldGbk),
          MessageEffect{"写数据到卡第1区：卡号[12345678],提示：旧密码不正确！"}}},
        {"data write, error code 255",
         AreaUpdate(0x3D, 255, 255),
         Inputs("70000"),
         {Reply(kError255Gbk, "7011"),
          MessageEffect{"写数据到卡第255区：卡号[12345678],提示：错误代码：255"}}},
        {"kind 0x3B is ignored", AreaUpdate(0x3B, 3, 0), Inputs(), {}},
        {"kind 0 is ignored", AreaUpdate(0x00, 3, 0), Inputs(), {}},
        {"kind 0xFF is ignored", AreaUpdate(0xFF, 3, 12), Inputs(), {}},
        {"the code byte alone: kind 0", {0xCD}, Inputs(), {}},
    });
}

// When Edit2 holds no integer the reply cannot be built and the handling ends there: no reply
// and nothing shown.
TEST(CardAreaReports, MachineFieldThatIsNoIntegerGivesNoEffect) {
    for (const std::string_view text : {"abc", "", " ", "1.5", "12 ", "99999999999", "0x"}) {
        SCOPED_TRACE(text);
        ExpectReplies({
            {"area read", AreaRead(2, 3, 0), Inputs(std::string(text)), {}},
            {"area read, error", AreaRead(2, 3, 7), Inputs(std::string(text)), {}},
            {"password change", AreaUpdate(0x3A, 3, 0), Inputs(std::string(text)), {}},
            {"data write", AreaUpdate(0x3D, 3, 12), Inputs(std::string(text)), {}},
        });
    }
}

Bytes CardBlocks(std::uint8_t flagsLow, std::uint8_t flagsHigh, const Bytes& data) {
    Bytes bytes{0xD5};
    bytes.insert(bytes.end(), kReader.begin(), kReader.end());
    bytes.insert(bytes.end(), {0x05, 0x00, 0x2A, 0x00, flagsLow, flagsHigh, 0x41, 0x0A, 0x1B, 0x2C,
                               0x3D, 0x4E, 0x5F});
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::string BlocksLine(std::string_view flags, std::string_view data) {
    return "接收：读卡器IP地址[10.1.2.3],机号[5],数据包序号[42],有效块标志[" + std::string(flags) +
           "],卡无线转输分频比[65],卡号[0A1B2C3D4E5F],卡数据[" + std::string(data) + "]";
}

// The acknowledgement is 0x69 and bytes 1 to 8 of the report, sent whatever Edit2 holds.
TEST(CardBlocks, LineWhenBlocksAreFlaggedAckAlways) {
    const SendEffect ack{kReaderAddress, 40123, Bytes{0x69, 10, 1, 2, 3, 0x05, 0x00, 0x2A, 0x00}};
    Bytes sixteen(64);
    for (std::size_t i = 0; i < sixteen.size(); ++i) {
        sixteen[i] = static_cast<std::uint8_t>(i);
    }
    const Bytes twelve{
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
        0x08, 0x09, 0x0A, 0x0B, 0x0C, 0xEE, 0xEE};  // two bytes more than the three blocks take
    ExpectReplies({
        {"no flag: acknowledged, Memo2 unchanged", CardBlocks(0x00, 0x00, twelve), Inputs(), {ack}},
        {"flags 0103: three blocks, twelve bytes",
         CardBlocks(0x03, 0x01, twelve),
         Inputs("abc"),
         {ReportEffect{BlocksLine("0103", "0102030405060708090A0B0C")}, ack}},
        {"one high flag",
         CardBlocks(0x00, 0x80, twelve),
         Inputs(),
         {ReportEffect{BlocksLine("8000", "01020304")}, ack}},
        {"sixteen blocks",
         CardBlocks(0xFF, 0xFF, sixteen),
         Inputs(),
         {ReportEffect{BlocksLine("FFFF", HexOf(sixteen))}, ack}},
        {"data cut short read as zeros",
         CardBlocks(0x03, 0x00, {0xAB, 0xCD}),
         Inputs(),
         {ReportEffect{BlocksLine("0003", "ABCD000000000000")}, ack}},
        {"the code byte alone",
         {0xD5},
         Inputs(),
         {SendEffect{"0.0.0.0", 40123, Bytes{0x69, 0, 0, 0, 0, 0, 0, 0, 0}}}},
    });
}

}  // namespace
}  // namespace t55::protocol
