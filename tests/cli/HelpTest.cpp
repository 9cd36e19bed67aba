// The tools' help as programs print it: one command's help holds that command and not the
// others, every command listed has its help, unknown topics are usage errors, and --version
// prints the project's version.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "core/Licence.h"
#include "tools/common/HelpEntry.h"

namespace {

using t55::testing::ProgramRun;
using t55::testing::Shown;

ProgramRun RunSim(const std::vector<std::string>& args) {
    std::vector<std::string> words{T55SIM_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return t55::testing::StartedProgram(words, {}).Finish();
}

ProgramRun RunTool(const std::string& tool, const std::vector<std::string>& args) {
    return tool == "t55ctl" ? t55::testing::RunCtl(args) : RunSim(args);
}

// The lines of `text` wider than 80 columns (counted in characters, a Chinese one as one).
std::vector<std::string> WideLines(const std::string& text) {
    std::vector<std::string> wide;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::size_t characters = 0;
        for (const char c : line) {
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        if (characters > 80) {
            wide.push_back(line);
        }
    }
    return wide;
}

struct Topic {
    const char* tool;
    std::vector<std::string> call;
    std::vector<const char*> has;
    std::vector<const char*> lacks;  // what belongs to other commands
};

TEST(Help, OneCommandsHelpHoldsThatCommandAlone) {
    const std::vector<Topic> topics = {
        {"t55ctl",
         {"send", "--help"},
         {"usage: t55ctl send COMMAND", "--dest-port N", "beep relay-open", "Exit codes:"},
         {"search [--wait", "watch [--bind", "cmdBeep", "cmdSetNetParams", "decode [--machine"}},
        {"t55ctl",
         {"help", "decode"},
         {"usage: t55ctl decode [--machine TEXT] [--port N] HEX [HEX ...]"},
         {"encode REQUEST", "Window commands", "--dest-port"}},
        {"t55ctl",
         {"send", "beep", "--help"},
         {"beep [--sound N]", "Every window command takes", "Exit codes:"},
         {"relay-open [--relay", "--write-guard HEX8", "set-net --machine", "--page0 LIST"}},
        {"t55ctl",
         {"encode", "standby2", "--help"},
         {"standby2 [--power-on TEXT]", "XDG_CONFIG_HOME"},
         {"beep [--sound N]", "set-clock [--year"}},
        {"t55ctl",
         {"help", "write-config"},
         {"write-config [--card HEX]", "The card commands' options:"},
         {"read-blocks [--card", "The network-parameter commands' options:", "beep [--sound"}},
        {"t55ctl",
         {"help", "target-range"},
         {"target-range (--all", "The network-parameter commands' options:"},
         {"set-net --machine", "The card commands' options:"}},
        {"t55ctl",
         {"t55x7", "config", "build", "--help"},
         {"t55x7 config build (--preset NAME", "--inverse-data"},
         {"send COMMAND", "clone-em4100 --to"}},
        {"t55ctl",
         {"send", "clone-em4100", "--help"},
         {"send clone-em4100 --to A.B.C.D --card ID", "exit 4"},
         {"--modulation M", "beep [--sound"}},
        {"t55ctl",
         {"--help"},
         {"usage: t55ctl COMMAND [OPTIONS]", "  watch ", "change-card-password", "--version"},
         {"--dest-port", "cmdBeep", "--page0 LIST"}},
        {"t55sim",
         {"site", "--help"},
         {"usage: t55sim site [--bind ADDR]", "Readers:", "Activity:", "Input lines",
          "t55sim help site-reference"},
         {"f9  network settings", "Acknowledgements: the console", "report KIND", "peer [--bind"}},
        {"t55sim",
         {"help", "replay"},
         {"usage: t55sim replay FILE.pcap [--speed X]", "\"acknowledged\":\"d1\"", "pcapng"},
         {"--readers N", "report KIND", "peer [--bind"}},
        {"t55sim",
         {"help", "site-reference"},
         {"f9  network settings", "Acknowledgements: the console", "own address when that"},
         {"report KIND", "replay FILE"}},
        {"t55sim",
         {"help", "reference"},
         {"report KIND", "peer [--bind", "replay FILE", "f9  network settings", "--version"},
         {}},
    };
    for (const Topic& topic : topics) {
        const ProgramRun run = RunTool(topic.tool, topic.call);
        const std::string shown = std::string(topic.tool) + " " + Shown(topic.call);
        EXPECT_EQ(run.exitCode, 0) << shown;
        EXPECT_EQ(run.err, "") << shown;
        for (const char* part : topic.has) {
            EXPECT_NE(run.out.find(part), std::string::npos) << shown << " lacks " << part;
        }
        for (const char* part : topic.lacks) {
            EXPECT_EQ(run.out.find(part), std::string::npos) << shown << " holds " << part;
        }
    }
}

TEST(Help, TheThreeWaysOfAskingForACommandsHelpAgree) {
    for (const char* command :
         {"beep", "relay-close", "text4-legacy", "read-blocks", "set-net-old"}) {
        const ProgramRun asked = t55::testing::RunCtl({"help", command});
        EXPECT_EQ(asked.exitCode, 0) << command;
        EXPECT_EQ(t55::testing::RunCtl({"send", command, "--help"}).out, asked.out) << command;
        EXPECT_EQ(t55::testing::RunCtl({"encode", command, "-h"}).out, asked.out) << command;
        EXPECT_NE(asked.out.find(std::string("t55ctl send ") + command), std::string::npos);
    }
}

// Every command the list names has its own help, which begins with its usage and fits a
// terminal of 80 columns, as the lists do.
TEST(Help, EveryListedCommandHasItsHelpThatFits) {
    const ProgramRun list = t55::testing::RunCtl({"help"});
    ASSERT_EQ(list.exitCode, 0);
    std::vector<std::string> names;
    std::istringstream lines(list.out);
    bool inNames = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  ") && !line.starts_with("   ") && !line.starts_with("  --") &&
            !line.starts_with("  help")) {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));  // a tool command
        }
        inNames = line.ends_with("for encode and send:") || (inNames && line.starts_with("    "));
        if (inNames && line.starts_with("    ")) {
            std::istringstream words(line);
            for (std::string word; words >> word;) {
                names.push_back(word);
            }
        }
    }
    ASSERT_GE(names.size(), 5U) << list.out;
    for (const std::string& name : names) {
        const ProgramRun run = t55::testing::RunCtl({"help", name});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.out.rfind("usage: t55ctl ", 0), 0U) << name << ": " << run.out;
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
        EXPECT_EQ(WideLines(run.out), std::vector<std::string>{}) << name;
    }
    EXPECT_EQ(WideLines(list.out), std::vector<std::string>{});
    EXPECT_EQ(WideLines(RunSim({"help"}).out), std::vector<std::string>{});
    for (const char* name : {"report", "peer", "replay", "site"}) {
        const ProgramRun run = RunSim({name, "--help"});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_EQ(run.out.rfind(std::string("usage: t55sim ") + name, 0), 0U) << run.out;
        EXPECT_EQ(WideLines(run.out), std::vector<std::string>{}) << name;
    }
}

TEST(Help, AnUnknownTopicIsAUsageError) {
    for (const auto& [tool, call] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"t55ctl", {"help", "nosuch"}},
             {"t55ctl", {"help", "send", "search"}},
             {"t55ctl", {"help", "beep", "beep"}},
             {"t55sim", {"help", "nosuch"}},
             {"t55sim", {"help", "site", "peer"}}}) {
        const ProgramRun run = RunTool(tool, call);
        EXPECT_EQ(run.exitCode, 2) << Shown(call);
        EXPECT_EQ(run.out, "") << Shown(call);
        EXPECT_EQ(run.err.rfind(tool + ": no help on \"", 0), 0U) << run.err;
    }
}

TEST(Help, VersionIsTheProjects) {
    for (const std::string tool : {"t55ctl", "t55sim"}) {
        const ProgramRun run = RunTool(tool, {"--version"});
        EXPECT_EQ(run.exitCode, 0) << tool;
        EXPECT_EQ(run.out, tool + " " + T55_PROJECT_VERSION + "\n" + t55::core::kLicenceLine + "\n");
        EXPECT_EQ(run.err, "");
        // With more words it is no request for the version (t55sim would otherwise run a site).
        const ProgramRun more = RunTool(tool, {"--version", "--port", "0"});
        EXPECT_EQ(more.exitCode, 2) << tool;
        EXPECT_EQ(more.out, "");
    }
}

TEST(Help, ACommandsSynopsisIsWrappedBetweenItsGroups) {
    struct Case {
        const char* entry;
        const char* help;
    };
    for (const Case c : {
             Case{"  short [--a N]\n      Text.\n", "usage: tool short [--a N]\n      Text.\n"},
             // Continuation lines join the first; a group is never split, except where it holds
             // groups of its own.
             Case{"  cmd (--to A.B.C.D | --broadcast) [--port N] [--dest-port N] [--machine TEXT]\n"
                  "       [--nested X [--inner Y] [--more Z]] [--after-the-nested-group W]\n"
                  "      Body.\n        indented deeper\n",
                  "usage: tool cmd (--to A.B.C.D | --broadcast) [--port N] [--dest-port N]\n"
                  "            [--machine TEXT] [--nested X [--inner Y] [--more Z]]\n"
                  "            [--after-the-nested-group W]\n"
                  "      Body.\n        indented deeper\n"},
             Case{"  bare\n", "usage: tool bare\n"},
         }) {
        EXPECT_EQ(t55::tools::CommandHelp("tool", c.entry), c.help) << c.entry;
    }
}

}  // namespace
