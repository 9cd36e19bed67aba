// t55ctl search end to end: t55ctl in the console namespace broadcasts its requests over a real
// veth pair; t55sim in the reader namespace, as a scripted peer or as a site of readers, answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ExecProgram.h"
#include "ReaderSamples.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using t55::testing::ProgramRun;
using t55::testing::StartedProgram;
using namespace t55::testing::samples;
using Row = std::vector<std::string>;

constexpr const char* kConsoleAddress = "10.55.0.1";

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// t55sim (peer or site) in the reader namespace, fed through its standard input; every JSON
// line it prints is kept, read by a thread of its own so that it never blocks on its output.
class Sim {
public:
    Sim(const std::string& ns, std::vector<std::string> command) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            command.insert(command.begin(), {"ip", "netns", "exec", ns, Env("T55SIM_PATH")});
            t55::testing::ExecCommand(command);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = fdopen(out[0], "r");
        reader_ = std::thread([this] { ReadLines(); });
    }
    ~Sim() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
        }
        if (input_ >= 0) {
            close(input_);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        if (output_ != nullptr) {
            fclose(output_);
        }
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
    }
    Sim(const Sim&) = delete;
    Sim& operator=(const Sim&) = delete;

    // Waits (at most a guard time against a hang) until `done` holds over the datagrams seen.
    bool WaitFor(const std::function<bool(const std::vector<json>&)>& done) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return done(received_) || ended_; }) &&
               done(received_);
    }
    bool WaitListening() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return listening_ || ended_; }) && listening_;
    }
    // Each line is one datagram: [from=ADDR] [to=ADDR[:PORT]] HEX.
    void Send(const std::vector<std::string>& lines) {
        std::string text;
        for (const auto& line : lines) {
            text += line + "\n";
        }
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = write(input_, text.data() + done, text.size() - done);
            if (n <= 0) {
                ADD_FAILURE() << "t55sim's input is closed";
                return;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    std::vector<json> Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::string Errors() {
        std::lock_guard lock(mutex_);
        return errors_;
    }

private:
    void ReadLines() {
        char* line = nullptr;
        std::size_t capacity = 0;
        while (output_ != nullptr && getline(&line, &capacity, output_) > 0) {
            const json parsed = json::parse(line, nullptr, false);
            std::lock_guard lock(mutex_);
            if (parsed.is_discarded() || parsed.contains("error")) {
                errors_ += line;
            } else if (parsed.contains("listening")) {
                listening_ = true;
            } else {
                received_.push_back(parsed);
            }
            changed_.notify_all();
        }
        free(line);
        std::lock_guard lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }

    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool listening_ = false;
    bool ended_ = false;
    std::vector<json> received_;
    std::string errors_;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Row Fields(const std::string& line) {
    Row fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// A row of 12 columns as the table's; a row of any other width fails.
SampleRow Columns(const Row& fields) {
    SampleRow row;
    EXPECT_EQ(fields.size(), row.size());
    std::copy_n(fields.begin(), std::min(fields.size(), row.size()), row.begin());
    return row;
}

// A swipe from 10.55.0.7, which a console would acknowledge with 69 0a 37 00 07 05 00 2a 00.
const std::string kSwipe = "d10a37000705002a009c2e5f0b";

class CtlSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        readerNs_ = Env("T55_E2E_READER_NS");
        ASSERT_FALSE(readerNs_.empty()) << "run through run_in_namespaces.sh";
        ASSERT_FALSE(Env("T55CTL_PATH").empty());
        ASSERT_FALSE(Env("T55SIM_PATH").empty());
        peer_ =
            std::make_unique<Sim>(readerNs_, std::vector<std::string>{"peer", "--linger", "-1"});
        ASSERT_TRUE(peer_->WaitListening()) << peer_->Errors();
    }

    std::unique_ptr<StartedProgram> StartSearch(std::vector<std::string> options) {
        options.insert(options.begin(), {Env("T55CTL_PATH"), "search"});
        return std::make_unique<StartedProgram>(options);
    }

    static bool IsFromConsole(const json& d, const std::string& hex) {
        return d.value("hex", "") == hex && d.value("from", "") == kConsoleAddress &&
               d.value("to", "") == "255.255.255.255" && d.value("port", 0) == 39169;
    }
    static std::size_t CountFromConsole(const std::vector<json>& seen, const std::string& hex) {
        std::size_t n = 0;
        for (const json& d : seen) {
            n += IsFromConsole(d, hex) ? 1U : 0U;
        }
        return n;
    }
    // Once t55ctl has sent its requests, its socket is bound and answers reach it.
    void WaitForRequests(const std::vector<std::string>& hexes) {
        ASSERT_TRUE(peer_->WaitFor([&](const std::vector<json>& seen) {
            for (const auto& hex : hexes) {
                if (CountFromConsole(seen, hex) == 0) {
                    return false;
                }
            }
            return true;
        })) << peer_->Errors();
    }
    // Everything that came from the console's address, once late datagrams had time to land.
    std::vector<std::string> FromConsole() {
        std::this_thread::sleep_for(300ms);
        std::vector<std::string> hexes;
        for (const json& d : peer_->Received()) {
            if (d.value("from", "") == kConsoleAddress) {
                hexes.push_back(d.value("hex", ""));
            }
        }
        return hexes;
    }

    std::string readerNs_;
    std::unique_ptr<Sim> peer_;
};

// The network-parameter commands always go to the limited broadcast, as the window sends them.
TEST_F(CtlSearchTest, NetworkCommandsAreBroadcastToTheReaders) {
    const std::string hex = "e8010005000a3700c80a3700c8ffffffffffff0113579bdf";
    StartedProgram send({Env("T55CTL_PATH"), "send", "target-range", "--first", "1", "--last", "5",
                         "--host", "10.55.0.200", "--write-guard", "13579BDF"});
    const ProgramRun run = send.Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "sent 24 bytes to 255.255.255.255:39169: " + hex + "\n");
    WaitForRequests({hex});
}

TEST_F(CtlSearchTest, ListsTheAnswersOneRowPerSerialAndAnswersNothing) {
    auto search = StartSearch({"--wait", "3"});
    WaitForRequests({"a5"});
    peer_->Send({
        "from=10.55.0.7 " + kOldReader,
        "from=10.55.0.8 " + kGatewayReader,
        "from=10.55.0.7 to=" + std::string(kConsoleAddress) + " " + kSwipe,
        "from=10.55.0.9 " + kGatewayReaderSerialOfOld,
    });
    const ProgramRun run = search->Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3U) << run.out;
    EXPECT_EQ(lines[0], kCaptions);
    // The older reader's row gave way to the later report of its serial, at the end.
    EXPECT_EQ(WithoutTime(Columns(Fields(lines[1]))), kGatewayRow);
    EXPECT_EQ(WithoutTime(Columns(Fields(lines[2]))), kGatewaySerialOfOldRow);

    // One request, and neither the swipe nor any report was answered.
    EXPECT_EQ(FromConsole(), std::vector<std::string>{"a5"});
}

TEST_F(CtlSearchTest, WithGatewayAndJsonBothRequestsGoAndRowsTellTheirModel) {
    auto search = StartSearch({"--gateway", "--json", "--wait=2.5"});
    WaitForRequests({"a5", "a6"});
    peer_->Send({"from=10.55.0.7 " + kOldReader, "from=10.55.0.8 " + kGatewayReader});
    const ProgramRun run = search->Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const auto lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 1U) << "one JSON array: " << run.out;
    const json rows = json::parse(lines[0], nullptr, false);
    ASSERT_TRUE(rows.is_array()) << run.out;
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0]["model"], "old");
    EXPECT_EQ(WithoutTime(Columns(rows[0]["row"].get<Row>())), kOldRow);
    EXPECT_EQ(rows[1]["model"], "cross-gateway");
    EXPECT_EQ(WithoutTime(Columns(rows[1]["row"].get<Row>())), kGatewayRow);

    const auto sent = FromConsole();
    EXPECT_EQ(std::multiset<std::string>(sent.begin(), sent.end()),
              (std::multiset<std::string>{"a5", "a6"}));
}

TEST_F(CtlSearchTest, NoAnswerGivesTheCaptionsAloneAndExitZero) {
    auto search = StartSearch({"--wait", "0.5"});
    WaitForRequests({"a5"});
    const ProgramRun run = search->Finish();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kCaptions + "\n");
}

TEST_F(CtlSearchTest, ThreeThousandReadersAnsweringAtOnceAreAllListed) {
    constexpr int kReaders = 3000;
    std::vector<std::string> answers;
    std::set<std::string> serials;
    for (int i = 0; i < kReaders; ++i) {
        char serial[9];
        std::snprintf(serial, sizeof serial, "%08x", 0x10000000U + static_cast<unsigned>(i));
        answers.push_back("from=10.55.0.8 " + kGatewayReader.substr(0, 70) + serial);
        char text[16];
        std::snprintf(text, sizeof text, "%03u-%03u-%03u-%03u", 0x10U,
                      static_cast<unsigned>(i >> 16) & 0xFFU, static_cast<unsigned>(i >> 8) & 0xFFU,
                      static_cast<unsigned>(i) & 0xFFU);
        serials.insert(text);
    }
    auto search = StartSearch({"--wait", "2"});
    WaitForRequests({"a5"});
    // Stopped, t55ctl reads nothing: every answer has to wait in its socket's queue, as when
    // a whole site answers faster than any program reads.
    search->Signal(SIGSTOP);
    peer_->Send(answers);
    // The peer hears its own broadcasts; once it has them all, so has the console's side.
    ASSERT_TRUE(peer_->WaitFor([&](const std::vector<json>& seen) {
        std::size_t own = 0;
        for (const json& d : seen) {
            own += d.value("from", "") == "10.55.0.8" ? 1U : 0U;
        }
        return own >= answers.size();
    })) << peer_->Errors();
    std::this_thread::sleep_for(300ms);
    search->Signal(SIGCONT);
    const ProgramRun run = search->Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const auto lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    std::set<std::string> listed;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const Row row = Fields(lines[i]);
        ASSERT_EQ(row.size(), 12U) << lines[i];
        listed.insert(row[10]);
    }
    ASSERT_EQ(lines.size() - 1, static_cast<std::size_t>(kReaders)) << "one row per reader";
    EXPECT_EQ(listed, serials);
    EXPECT_EQ(run.err, "") << "the whole receive buffer was granted";
}

// Virtual readers that answer searches by themselves, as a site of real ones would.
TEST(CtlSearchSite, FiftyReadersOfBothModelsAreFiftyRowsAfterBothRequests) {
    const std::string ns = Env("T55_E2E_READER_NS");
    ASSERT_FALSE(ns.empty()) << "run through run_in_namespaces.sh";
    Sim site(ns, {"site", "--readers", "50"});
    ASSERT_TRUE(site.WaitListening()) << site.Errors();
    // The cross-gateway readers answer both requests: their second report replaces the first.
    StartedProgram search({Env("T55CTL_PATH"), "search", "--gateway", "--json", "--wait", "2"});
    const ProgramRun run = search.Finish();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json rows = json::parse(run.out, nullptr, false);
    ASSERT_TRUE(rows.is_array()) << run.out;
    ASSERT_EQ(rows.size(), 50U);
    std::set<std::string> machines;
    std::set<std::string> serials;
    std::size_t old = 0;
    for (const json& entry : rows) {
        const Row row = entry["row"].get<Row>();
        ASSERT_EQ(row.size(), 12U);
        machines.insert(row[0]);
        serials.insert(row[10]);
        old += entry["model"] == "old" ? 1U : 0U;
        EXPECT_EQ(entry["model"] == "old", row[5].empty()) << entry.dump();
    }
    EXPECT_EQ(serials.size(), 50U);
    EXPECT_EQ(*machines.begin(), "00001");
    EXPECT_EQ(*machines.rbegin(), "00050");
    EXPECT_EQ(machines.size(), 50U);
    EXPECT_GT(old, 0U);
    EXPECT_LT(old, 50U);
    EXPECT_EQ(site.Errors(), "");
}

// Without the test fixture's peer: a network of its own with no route at all.
TEST(CtlSearchNoRoute, AFailedSendIsSaidPlainlyWithExitThree) {
    ASSERT_FALSE(Env("T55CTL_PATH").empty());
    StartedProgram search({"unshare", "--net", Env("T55CTL_PATH"), "search", "--wait", "0"});
    const ProgramRun run = search.Finish();
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot send the request a5 to 255.255.255.255:39169"),
              std::string::npos)
        << run.err;
}

}  // namespace
