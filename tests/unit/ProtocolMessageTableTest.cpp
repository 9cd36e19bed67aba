// The one table of message codes against what reads it: the dissection's kinds and lengths, the
// lookups, and the Wireshark dissector, which keeps a table of its own in Lua.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/CommandText.h"
#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"

namespace t55::protocol {
namespace {

bool SaysTooShort(const Dissection& dissection) {
    return std::any_of(dissection.problems.begin(), dissection.problems.end(),
                       [](const std::string& problem) { return problem.starts_with("too short"); });
}

// A datagram of `size` bytes, the code and zeros: every option off, every count zero.
std::vector<std::uint8_t> Zeros(std::uint8_t code, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = code;
    return bytes;
}

template <typename Row>
void ExpectRowFitsTheDissection(const Row& row, Direction direction) {
    const std::uint8_t code = ToByte(row.code);
    SCOPED_TRACE(std::string(row.kind));
    const Dissection whole = Dissect(Zeros(code, row.fewestBytes), direction);
    EXPECT_EQ(whole.kind, row.kind);
    EXPECT_FALSE(SaysTooShort(whole)) << "the fewest bytes are enough";
    if (row.fewestBytes > 1) {
        EXPECT_TRUE(SaysTooShort(Dissect(Zeros(code, row.fewestBytes - 1), direction)))
            << "one byte fewer is too short";
    }
}

TEST(MessageTable, EachRowsKindAndFewestBytesAreWhatTheDissectionChecks) {
    for (const CommandRow& row : kCommandRows) {
        ExpectRowFitsTheDissection(row, Direction::ToReader);
        EXPECT_EQ(CarriesWriteGuard(ToByte(row.code)), row.writeGuard) << row.kind;
    }
    for (const ReportRow& row : kReportRows) {
        ExpectRowFitsTheDissection(row, Direction::FromReader);
    }
}

TEST(MessageTable, EveryByteFindsItsRowOrNone) {
    for (unsigned value = 0; value <= 0xFF; ++value) {
        const auto code = static_cast<std::uint8_t>(value);
        const auto command =
            std::find_if(std::begin(kCommandRows), std::end(kCommandRows),
                         [&](const CommandRow& row) { return ToByte(row.code) == code; });
        const auto report =
            std::find_if(std::begin(kReportRows), std::end(kReportRows),
                         [&](const ReportRow& row) { return ToByte(row.code) == code; });
        if (command != std::end(kCommandRows)) {
            EXPECT_EQ(CommandRowOf(code), &*command);
            EXPECT_EQ(CommandCodeOf(code), command->code);
            EXPECT_EQ(CommandKindName(code), command->kind);
        } else {
            EXPECT_EQ(CommandRowOf(code), nullptr);
            EXPECT_FALSE(CommandCodeOf(code));
            EXPECT_EQ(CommandKindName(code), "unknown");
        }
        if (report != std::end(kReportRows)) {
            EXPECT_EQ(ReportRowOf(code), &*report);
            EXPECT_EQ(ReceivedKindOf(code), report->decoder);
            EXPECT_EQ(ReportKindName(code), report->kind);
        } else {
            EXPECT_EQ(ReportRowOf(code), nullptr);
            EXPECT_FALSE(ReceivedKindOf(code));
            EXPECT_EQ(ReportKindName(code), "unknown");
        }
    }
    EXPECT_EQ(CommandKindName(std::nullopt), "empty");
    EXPECT_EQ(ReportKindName(std::nullopt), "empty");
}

TEST(MessageTable, KindNamesAreKebabCaseAndOnceEach) {
    std::map<std::string_view, int> seen;
    for (const CommandRow& row : kCommandRows) {
        ++seen[row.kind];
    }
    for (const ReportRow& row : kReportRows) {
        ++seen[row.kind];
    }
    const std::regex kebab("[a-z0-9]+(-[a-z0-9]+)*");
    for (const auto& [kind, count] : seen) {
        EXPECT_EQ(count, 1) << kind;
        EXPECT_TRUE(std::regex_match(std::string(kind), kebab)) << kind;
    }
}

// The dissector's rows, "commands[0x96] = { name = "beep", ..." or its name on the next line.
std::map<std::pair<std::string, int>, std::string> LuaRows() {
    std::ifstream file(T55_LUA_DISSECTOR);
    std::stringstream text;
    text << file.rdbuf();
    const std::string lua = text.str();
    std::map<std::pair<std::string, int>, std::string> rows;
    const std::regex row(
        R"re((commands|reports)\[0x([0-9A-Fa-f]{2})\]\s*=\s*\{\s*name\s*=\s*"([^"]*)")re");
    for (auto it = std::sregex_iterator(lua.begin(), lua.end(), row); it != std::sregex_iterator();
         ++it) {
        const auto key = std::make_pair((*it)[1].str(), std::stoi((*it)[2].str(), nullptr, 16));
        EXPECT_FALSE(rows.contains(key)) << key.first << " " << key.second << " twice";
        rows[key] = (*it)[3].str();
    }
    return rows;
}

TEST(MessageTable, TheWiresharkDissectorHasEveryCodeUnderItsKindAndNoOther) {
    const auto lua = LuaRows();
    ASSERT_FALSE(lua.empty()) << "no rows read from " << T55_LUA_DISSECTOR;
    std::map<std::pair<std::string, int>, std::string> ours;
    for (const CommandRow& row : kCommandRows) {
        ours[{"commands", ToByte(row.code)}] = std::string(row.kind);
    }
    for (const ReportRow& row : kReportRows) {
        ours[{"reports", ToByte(row.code)}] = std::string(row.kind);
    }
    EXPECT_EQ(lua, ours);
}

}  // namespace
}  // namespace t55::protocol
