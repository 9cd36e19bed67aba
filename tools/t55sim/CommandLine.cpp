// t55sim's commands: printing the reports a reader would send, the peer on a socket, and a
// site of readers that answer searches and act on the console's commands.
#include "tools/t55sim/CommandLine.h"

#include <ostream>

#include "tools/common/CommandArgs.h"
#include "tools/t55sim/Peer.h"
#include "tools/t55sim/Replay.h"
#include "tools/t55sim/Report.h"
#include "tools/t55sim/Site.h"
#include "tools/t55sim/Usage.h"

namespace t55::simtool {

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const auto peer = [&err](const std::vector<std::string>& words, std::ostream& output) {
        return RunPeer(words, output, err);
    };
    const auto replay = [&err](const std::vector<std::string>& words, std::ostream& output) {
        return RunReplay(words, output, err);
    };
    const auto site = [&err](const std::vector<std::string>& words, std::ostream& output) {
        return RunSite(words, output, err);
    };
    // Options without a command mean a site: "t55sim --readers 50" is what one types first.
    std::vector<std::string> words = args;
    if (!words.empty() && words.front().starts_with("--") && !tools::IsHelpFlag(words.front()) &&
        words.front() != "--version") {
        words.insert(words.begin(), "site");
    }
    return tools::RunCommands(
        "t55sim", HelpText,
        {{"report", RunReport}, {"peer", peer}, {"replay", replay}, {"site", site}}, words, out,
        err);
}

}  // namespace t55::simtool
