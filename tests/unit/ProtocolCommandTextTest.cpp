// What the traffic log says a sent datagram asks for, read back from the bytes the encoders make.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/CommandText.h"
#include "protocol/Discovery.h"
#include "protocol/Peripherals.h"

namespace t55::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A datagram, the address it is sent to, and the two answers expected for it: the command's name
// and the full log line.
struct DescribedCase {
    const char* what;
    Bytes bytes;
    const char* to;
    std::string_view name;
    std::string text;
};

TEST(CommandText, NamesAndDescribesEachCommandFromItsBytes) {
    const DescribedCase cases[] = {
        {"buzzer", EncodeBeep({1, 0}, 0), "10.55.0.7", "beep", "蜂鸣 短滴一声 → 10.55.0.7 机号 1"},
        {"no sound", EncodeBeep({1, 1}, kNoSound), "10.55.0.7", "beep",
         "蜂鸣 无声 → 10.55.0.7 机号 257"},
        {"relay", EncodeRelay({2, 0}, RelayActionByte(RelayAction::Open, 1), {100, 0}),
         "255.255.255.255", "relay", "继电器 打开 1号继电器 2000 毫秒 → 255.255.255.255 机号 2"},
        {"relay kept open",
         EncodeRelay({0, 0}, RelayActionByte(RelayAction::Close, 0), {0xFF, 0xFF}), "10.0.0.1",
         "relay", "继电器 关闭 全部继电器 常开 → 10.0.0.1 机号 0"},
        {"two-line text", EncodeShowText2({1, 0}, 3, "你好"), "10.55.0.7", "show-text",
         "显示文字 “你好” 长鸣一声 → 10.55.0.7 机号 1"},
        {"four-line text", EncodeShowText4({1, 0}, kNoSound, "A"), "10.55.0.7", "show-text",
         "显示文字 “A” 无声 → 10.55.0.7 机号 1"},
        {"legacy text", EncodeShowText4Legacy({1, 0}, kNoSound, "B"), "10.55.0.7",
         "show-text-legacy", "显示文字 “B” 无声 → 10.55.0.7 机号 1"},
        // The acknowledgement echoes the report's header: its machine number is there.
        {"ack", Bytes{0x69, 10, 55, 0, 7, 3, 0, 5, 1}, "10.55.0.7", "ack",
         "应答 包序号 261 → 10.55.0.7 机号 3"},
        {"search names no machine", EncodeSearchReaders(), "255.255.255.255", "search-readers",
         "搜索读卡器 → 255.255.255.255"},
        {"cut short", Bytes{0x96, 1}, "10.55.0.7", "beep", "蜂鸣 → 10.55.0.7"},
        // Shorter than even the two-line form: a cut two-line text, not a four-line one.
        {"cut text", Bytes{0x5A, 1, 0}, "10.55.0.7", "show-text", "显示文字 → 10.55.0.7 机号 1"},
        {"unknown code", Bytes{0x01, 2, 3}, "10.55.0.7", "unknown", "未知命令 → 10.55.0.7"},
        {"empty", Bytes{}, "", "empty", "未知命令 → "},
    };
    for (const DescribedCase& c : cases) {
        const auto code = c.bytes.empty() ? std::nullopt : std::optional(c.bytes[0]);
        EXPECT_EQ(CommandKindName(code), c.name) << c.what;
        EXPECT_EQ(DescribeCommand(c.bytes, c.to), c.text) << c.what;
    }
}

// A command code must survive the trip to a byte and back. A code that occurs only in reports, or
// 0x00, gives an empty result, which keeps a report from being logged as a command.
TEST(CommandText, EveryCommandCodeIsKnownAndNoReportOnlyCodeIs) {
    EXPECT_EQ(CommandCodeOf(ToByte(CommandCode::SetNetParams)), CommandCode::SetNetParams);
    EXPECT_EQ(CommandCodeOf(ToByte(CommandCode::Ack)), CommandCode::Ack);
    EXPECT_FALSE(CommandCodeOf(ToByte(ReportCode::CardSwipe)));
    EXPECT_FALSE(CommandCodeOf(0x00));
}

}  // namespace
}  // namespace t55::protocol
