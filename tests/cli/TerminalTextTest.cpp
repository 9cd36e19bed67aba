// Text that came from outside (a reader's datagram, a typed or piped word, a settings file, a
// capture's name) never acts on the terminal a tool writes to: the readable lines on stdout and
// stderr carry its control characters written out, and JSON keeps JSON's own escapes. Each case
// carries a terminal's title sequence (ESC ] 0 ; ... BEL) and its clear-screen (ESC [ 2 J).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ConfigFolder.h"
#include "core/ReaderTable.h"
#include "tools/t55ctl/Search.h"

namespace {

using t55::testing::ChildProcess;
using t55::testing::ConfigFolder;
using t55::testing::ProgramRun;
using t55::testing::RunCtl;

const std::string kTitle = "\x1b]0;owned\x07";
const std::string kClear = "\x1b[2J";
const std::string kTitleWritten = "\\x1B]0;owned\\x07";
const std::string kClearWritten = "\\x1B[2J";

// No byte a terminal acts on: only printable text, UTF-8, tabs and line ends.
bool Harmless(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7F;
    });
}

TEST(TerminalText, WordsEchoedInUsageErrorsAreWrittenOut) {
    const ProgramRun argument = RunCtl({"decode", kTitle + kClear});
    EXPECT_EQ(argument.exitCode, 2);
    EXPECT_NE(argument.err.find("\"" + kTitleWritten + kClearWritten + "\""), std::string::npos)
        << argument.err;
    EXPECT_TRUE(Harmless(argument.err)) << argument.err;

    ChildProcess piped(T55CTL_PATH, {"decode", "-"}, ChildProcess::Input::Pipe);
    piped.Write("a5\n" + kClear + "\n");
    piped.CloseInput();
    EXPECT_EQ(piped.Wait(), 2);
    const std::string err = piped.Errors();
    EXPECT_NE(err.find("standard input line 2 is not hexadecimal bytes: \"" + kClearWritten + "\""),
              std::string::npos)
        << err;
    EXPECT_TRUE(Harmless(err)) << err;

    const ProgramRun option = RunCtl({"send", "beep", "--to", kTitle});
    EXPECT_NE(option.exitCode, 0);
    EXPECT_NE(option.err.find(kTitleWritten), std::string::npos) << option.err;
    EXPECT_TRUE(Harmless(option.err)) << option.err;
}

// A forged report's keys reach the JSON line JSON-escaped, and nowhere raw.
TEST(TerminalText, AForgedReportsKeysStayJsonEscaped) {
    const ProgramRun run = RunCtl({"decode", "c20a000007000000000e1b5d303b6f776e6564071b5b324a"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Harmless(run.out)) << run.out;
    EXPECT_NE(run.out.find(R"("keys":"\u001b]0;owned\u0007\u001b[2J")"), std::string::npos)
        << run.out;
}

TEST(TerminalText, ASettingsFilesNamesAreWrittenOutInItsWarnings) {
    const ConfigFolder config;
    config.WriteSettings("[keys]\nWriteGuard=01020304\n" + kTitle + "=1\n[" + kClear + "]\n");
    const ProgramRun run = config.Encode({"set-clock"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("unknown key " + kTitleWritten + " in [keys] is ignored"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("unknown section [" + kClearWritten + "]"), std::string::npos)
        << run.err;
    EXPECT_TRUE(Harmless(run.err)) << run.err;
}

TEST(TerminalText, ACapturesNameIsWrittenOutInReplaysAndDecodesMessages) {
    const std::string path = ::testing::TempDir() + "/t55-missing-" + kTitle + kClear + ".pcap";
    const std::string written =
        ::testing::TempDir() + "/t55-missing-" + kTitleWritten + kClearWritten + ".pcap";
    ChildProcess replay(T55SIM_PATH, {"replay", path}, ChildProcess::Input::None);
    EXPECT_EQ(replay.Wait(), 1);
    const std::string err = replay.Errors();
    EXPECT_EQ(err.rfind("t55sim: cannot replay " + written + ": ", 0), 0U) << err;
    EXPECT_TRUE(Harmless(err)) << err;

    const ProgramRun decode = RunCtl({"decode", "--pcap", path});
    EXPECT_EQ(decode.exitCode, 2);
    EXPECT_EQ(decode.err.rfind("t55ctl: " + written + ": ", 0), 0U) << decode.err;
    EXPECT_TRUE(Harmless(decode.err)) << decode.err;
}

// The search table's cells are the reader's: written out, and a tab in one makes no column.
TEST(TerminalText, TheSearchTablesCellsAreWrittenOut) {
    t55::core::ReaderTable table;
    t55::core::ReaderRow row{};
    row[t55::core::column::kMachineNo] = kTitle;
    row[t55::core::column::kSerial] = "001\t" + kClear;
    table.AddOrReplace(row);
    const std::string text = t55::ctl::ReaderTableText(table);
    const std::string line = text.substr(text.find('\n') + 1);
    EXPECT_TRUE(Harmless(line)) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), t55::core::kReaderColumns - 1) << line;
    EXPECT_TRUE(line.starts_with(kTitleWritten + "\t")) << line;
    EXPECT_NE(line.find("\t001\\x09" + kClearWritten + "\t"), std::string::npos) << line;
}

}  // namespace
