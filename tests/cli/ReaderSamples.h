// Readers' parameter reports and the rows of the reader table they make, shared by the tests of
// t55ctl search in process and end to end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

namespace t55::testing::samples {

// A row of the reader table, as t55ctl prints it: machine number first, the time last.
using SampleRow = std::array<std::string, 12>;
inline constexpr std::size_t kTimeColumn = 11;

// The captions line of t55ctl's table, without its newline.
inline const std::string kCaptions =
    "机号\t读卡器IP\t读卡器子网掩码\t端口号\t参数\t网关IP\t网关MAC\t目标主机IP\t目标主机MAC\t"
    "自动搜标志\t出厂序号:每台不一样\t时间";

// Reader 10.55.0.7 of an older model: mask 255.255.255.0, target host 10.55.0.1, machine 5,
// serial 1-2-3-4.
inline const std::string kOldReader = "f10a370007ffffff000a370001050001020304";
// Reader 10.55.0.8, cross-gateway: port 39169, machine 4660, gateway 10.55.0.254 at
// 00-1A-2B-3C-4D-5E, target host 10.55.0.1 at 0A-0B-0C-0D-0E-0F, flags 3, parameters 5,
// serial 12-200-3-255.
inline const std::string kGatewayReader =
    "f20a370008ffffff0001993412"
    "0a3700fe001a2b3c4d5e0a3700010a0b0c0d0e0f03050cc803ff";
// Reader 10.55.0.9, cross-gateway, reporting with the older reader's serial.
inline const std::string kGatewayReaderSerialOfOld =
    "f20a370009ffff000001990100"
    "000000000000000000000a370001000000000000000001020304";

// The rows of those three, without their time.
inline const SampleRow kOldRow{"00005",
                               "010.055.000.007",
                               "255.255.255.000",
                               "",
                               "",
                               "",
                               "",
                               "010.055.000.001",
                               "",
                               "",
                               "001-002-003-004",
                               ""};
inline const SampleRow kGatewayRow{"04660",
                                   "010.055.000.008",
                                   "255.255.255.000",
                                   "39169",
                                   "5",
                                   "010.055.000.254",
                                   "00-1A-2B-3C-4D-5E",
                                   "010.055.000.001",
                                   "0A-0B-0C-0D-0E-0F",
                                   "3",
                                   "012-200-003-255",
                                   ""};
inline const SampleRow kGatewaySerialOfOldRow{"00001",
                                              "010.055.000.009",
                                              "255.255.000.000",
                                              "39169",
                                              "0",
                                              "000.000.000.000",
                                              "00-00-00-00-00-00",
                                              "010.055.000.001",
                                              "00-00-00-00-00-00",
                                              "0",
                                              "001-002-003-004",
                                              ""};

// HH:MM:SS.
inline bool IsClockText(const std::string& text) {
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    return text.size() == 8 && digit(0) && digit(1) && text[2] == ':' && digit(3) && digit(4) &&
           text[5] == ':' && digit(6) && digit(7);
}

// The row without its time, which is the clock's, after checking the time's form.
inline SampleRow WithoutTime(SampleRow row) {
    EXPECT_TRUE(IsClockText(row[kTimeColumn])) << row[kTimeColumn];
    row[kTimeColumn].clear();
    return row;
}

}  // namespace t55::testing::samples
