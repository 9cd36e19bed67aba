// t55ctl watch's command input as a program feeding it sees it: every line answered once and in
// order however the lines arrive (split across writes, hundreds in one write, more than one turn
// of the event loop takes), a line too long to be a command refused without ending the input, a
// last line without its newline, and the summary on standard error, also as JSON.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "TestSocket.h"

namespace {

using nlohmann::json;
using t55::testing::ChildProcess;

std::string Refused(int id) {
    return R"({"cmd":"beep","to":"127.0.0.1","machine":"1","id":)" + std::to_string(id) + "}\n";
}

TEST(WatchInput, AnswersEveryLineInOrderAndSumsUp) {
#ifndef T55CTL_HAS_WATCH
    GTEST_SKIP() << "this t55ctl has no watch";
#endif
    const std::uint16_t port = t55::testing::FreePort("0.0.0.0");
    ChildProcess watch(T55CTL_PATH,
                       {"watch", "--json", "--commands", "--port", std::to_string(port)},
                       ChildProcess::Input::Pipe);
    // A line split across two writes.
    const std::string split = Refused(0);
    watch.Write(split.substr(0, 10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    watch.Write(split.substr(10));
    // A line far longer than any command, with a command right after it in the same write.
    watch.Write(std::string(1536 * 1024, ' ') + "x\n" + Refused(1));
    // Six hundred lines at once: more than one slice of the event loop.
    std::string many;
    for (int id = 2; id < 602; ++id) {
        many += Refused(id);
    }
    watch.Write(many);
    // The last line has no newline; the end of the input still runs it.
    const std::string last = Refused(602);
    watch.Write(last.substr(0, last.size() - 1));
    watch.CloseInput();

    std::vector<json> answers;
    while (answers.size() < 604) {
        const auto answer = watch.ReadJson();
        if (!answer) {
            break;
        }
        answers.push_back(*answer);
    }
    ASSERT_EQ(answers.size(), 604u);
    EXPECT_EQ(answers[0]["reply_to"], 0);
    EXPECT_EQ(answers[0]["option"], "to");
    // The long line is line 2 of the input: answered by its number, as a line without an id is.
    EXPECT_EQ(answers[1], (json{{"reply_to", 2},
                                {"refused", "a command line is longer than 1048576 bytes"},
                                {"usage", true}}));
    for (int id = 1; id <= 602; ++id) {
        EXPECT_EQ(answers[static_cast<std::size_t>(id) + 1]["reply_to"], id);
        EXPECT_EQ(answers[static_cast<std::size_t>(id) + 1]["option"], "to");
    }

    // The end of the input is not the end of the watch.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    watch.Signal(SIGINT);
    ASSERT_EQ(watch.Wait(), 0) << watch.Errors();
    EXPECT_NE(watch.Errors().find(" 0 readers; output: 0 lines skipped, 0 lost to write errors\n"),
              std::string::npos)
        << watch.Errors();
    std::istringstream errors(watch.Errors());
    std::string line;
    json summary;
    while (std::getline(errors, line)) {
        if (line.starts_with(R"({"summary")")) {
            summary = json::parse(line)["summary"];
        }
    }
    EXPECT_EQ(summary, (json{{"datagrams", 0},
                             {"reports", 0},
                             {"acknowledgements", 0},
                             {"other_replies", 0},
                             {"failures", 0},
                             {"replies_not_sent", 0},
                             {"dropped_unread", 0},
                             {"kernel_dropped", 0},
                             {"lines_skipped", 0},
                             {"write_errors", 0},
                             {"readers", 0}}))
        << watch.Errors();
}

}  // namespace
