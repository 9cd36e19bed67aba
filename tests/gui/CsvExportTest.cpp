// The CSV exports of the reader list and the traffic log: cells quoted where a spreadsheet would
// split them, and a cell a spreadsheet would take for a formula opened as text; the JSON lines
// keep the text as it came.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/ReaderTable.h"
#include "protocol/Effects.h"
#include "session/TrafficLog.h"
#include "ui/CsvCell.h"
#include "ui/ReaderListView.h"
#include "ui/TrafficLogExport.h"

namespace t55::ui {
namespace {

TEST(CsvExport, CellsThatBeginAsAFormulaGetAQuoteInFrontAndTheRestAreAsBefore) {
    struct Case {
        const char* text;
        const char* cell;
    };
    const Case cases[] = {
        {"", ""},
        {"10.55.0.7", "10.55.0.7"},
        {"接收：读卡器IP地址[10.55.0.7]", "接收：读卡器IP地址[10.55.0.7]"},
        {"=1+1", "'=1+1"},
        {"+41 1234", "'+41 1234"},
        {"-5", "'-5"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"=a,b", "\"'=a,b\""},
        // Only the first character counts.
        {"a=1", "a=1"},
        {" =1", " =1"},
        {"1-2", "1-2"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(csvCell(c.text), c.cell) << c.text;
    }
}

TEST(CsvExport, BothExportsApplyTheRuleAndTheJsonLinesKeepTheText) {
    core::ReaderRow row;
    row.fill("x");
    row[core::column::kMachineNo] = "=1+1";
    row[core::column::kSerial] = "@A1";
    const std::string readers = readerRowsCsv({&row});
    EXPECT_EQ(readers.substr(readers.find("\r\n") + 2), "'=1+1,x,x,x,x,x,x,x,x,x,'@A1,x\r\n");

    session::TrafficLog log;
    session::TrafficEntry& entry =
        log.record(session::TrafficDirection::Received, std::vector<std::uint8_t>{0xD4});
    entry.effects.emplace_back(protocol::ReportEffect{"=cmd|' /c calc'!A0"});
    const QByteArray csv = TrafficCsv({&entry});
    EXPECT_TRUE(csv.contains(",'=cmd|' /c calc'!A0,")) << csv.toStdString();
    EXPECT_FALSE(csv.contains(",=cmd")) << csv.toStdString();

    const nlohmann::json line = nlohmann::json::parse(TrafficJsonLine(entry));
    EXPECT_EQ(line["text"], "=cmd|' /c calc'!A0");
}

}  // namespace
}  // namespace t55::ui
