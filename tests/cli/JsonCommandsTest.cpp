// The window commands driven by JSON objects, as the watch takes them on standard input: the same
// bytes as `t55ctl encode`, the window's refusals with their option, and words that are off.
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/HexText.h"
#include "tools/t55ctl/CommandLine.h"
#include "tools/t55ctl/JsonCommands.h"

namespace {

using nlohmann::json;
using t55::ctl::CommandContext;

// One datagram as the command handed it to the send function. The bytes are kept as lower-case hex
// text so that they compare directly with the line that `encode` prints.
struct Sent {
    std::string address;
    std::uint16_t port = 0;
    std::string hex;
};

class JsonCommandsTest : public ::testing::Test {
protected:
    std::vector<Sent> sent;
    CommandContext context{
        [this](const std::string& address, std::uint16_t port,
               std::span<const std::uint8_t> bytes) {
            sent.push_back(
                {address, port, t55::core::BytesToHex(bytes, t55::core::HexCase::Lower)});
        },
        40000,
        {}};

    // Runs the command line in process and returns its first output line without the newline. A
    // nonzero exit is recorded as a failure with the error text, but the test goes on with
    // whatever was printed.
    static std::string Encoded(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(t55::ctl::RunCommandLine(args, out, err), 0) << err.str();
        std::string hex = out.str();
        return hex.substr(0, hex.find('\n'));
    }
};

TEST_F(JsonCommandsTest, SendsWhatEncodeBuildsToTheWatchPortUnlessDestPortIsGiven) {
    struct Case {
        const char* body;
        std::vector<std::string> encode;
        std::uint16_t port;
    };
    const std::vector<Case> cases = {
        {R"({"to":"10.55.0.7","machine":"1","text":"欢迎"})",
         {"encode", "text2", "--machine", "1", "--text", "欢迎"},
         40000},
        {R"({"to":"10.55.0.7","machine":2,"no-sound":true,"dest-port":39169})",
         {"encode", "text2", "--machine", "2", "--no-sound"},
         39169},
        // false is an option not given, dest-port too.
        {R"({"to":"10.55.0.7","machine":"3","dest-port":false})",
         {"encode", "text2", "--machine", "3"},
         40000},
    };
    for (const Case& c : cases) {
        sent.clear();
        const json result = t55::ctl::RunJsonCommand("text2", json::parse(c.body), context);
        ASSERT_EQ(sent.size(), 1u) << c.body << " -> " << result;
        EXPECT_EQ(sent[0].hex, Encoded(c.encode)) << c.body;
        EXPECT_EQ(sent[0].address, "10.55.0.7");
        EXPECT_EQ(sent[0].port, c.port) << c.body;
        EXPECT_EQ(result,
                  (json{{"sent", {{"to", "10.55.0.7"}, {"port", c.port}, {"hex", sent[0].hex}}}}));
    }
    sent.clear();
    const json blocks = t55::ctl::RunJsonCommand(
        "read-blocks",
        json::parse(
            R"({"to":"10.55.0.7","machine":"3","card":"0000A1B2C3D4","page0":[1,2,3],"page1":[1]})"),
        context);
    ASSERT_EQ(sent.size(), 1u) << blocks;
    EXPECT_EQ(sent[0].hex, Encoded({"encode", "read-blocks", "--machine", "3", "--card",
                                    "0000A1B2C3D4", "--page0", "1,2,3", "--page1", "1"}));
}

TEST_F(JsonCommandsTest, RefusalsAndWordsThatAreOffSendNothing) {
    struct Case {
        const char* name;
        const char* body;
        json expected;  // the keys that must be there with these values
    };
    const std::vector<Case> cases = {
        {"beep",
         R"({"to":"10.55.0.7","machine":""})",
         {{"refused", "机号不能为空"}, {"option", "machine"}}},
        {"set-net",
         R"({"machine":"1","ip":"10.0.0.2","mask":"255.255.256.0","host":"10.0.0.1",
             "gateway":"10.0.0.254","serial":"001-002-003-004"})",
         {{"refused", "输入不能大于255"}, {"option", "mask"}, {"part", 3}}},
        // A refusal that names both page options names each, not the two as one.
        {"read-blocks",
         R"({"to":"10.55.0.7","page0":[]})",
         {{"refused", "请选择需要读出的块!"},
          {"option", "page0"},
          {"options", {"page0", "page1"}}}},
        {"beep", R"({"to":"10.55.0.7","colour":"red"})", {{"usage", true}}},
        {"beep", R"({"to":"10.55.0.7","port":39169})", {{"usage", true}}},
        {"beep", R"({"to":"10.55.0.7","machine":{"a":1}})", {{"usage", true}}},
        {"beep", R"({"machine":"1"})", {{"usage", true}}},
        {"no-such-command", R"({})", {{"usage", true}}},
    };
    for (const Case& c : cases) {
        const json result = t55::ctl::RunJsonCommand(c.name, json::parse(c.body), context);
        for (const auto& [key, value] : c.expected.items()) {
            EXPECT_EQ(result.value(key, json()), value)
                << c.name << ' ' << c.body << " -> " << result;
        }
        EXPECT_TRUE(result.contains("refused")) << result;
        EXPECT_FALSE(result.contains("sent")) << result;
    }
    EXPECT_TRUE(sent.empty());
}

TEST_F(JsonCommandsTest, ASendThatFailsSaysWhy) {
    // Replaces the recording function for this test only, since each test has a fixture of its
    // own.
    context.send = [](const std::string&, std::uint16_t, std::span<const std::uint8_t>) {
        throw std::runtime_error("no route to host");
    };
    // The exception must not leave the call: its text becomes the answer's "failed" value.
    EXPECT_EQ(t55::ctl::RunJsonCommand("beep", json::parse(R"({"to":"10.55.0.7"})"), context),
              (json{{"failed", "no route to host"}}));
}

TEST_F(JsonCommandsTest, ADestinationNoReaderCanHaveIsRefusedUnlessTheCommandBroadcasts) {
    std::vector<std::string> asked;
    context.refuseDestination = [&](const std::string& address) -> std::optional<std::string> {
        asked.push_back(address);
        if (address == "10.55.0.7") {
            return std::nullopt;
        }
        return std::string("the limited broadcast");
    };
    const json refused = t55::ctl::RunJsonCommand(
        "beep", json::parse(R"({"to":"255.255.255.255","machine":"1"})"), context);
    EXPECT_EQ(refused, (json{{"refused",
                              "255.255.255.255 is the limited broadcast: commands go to readers "
                              "only"},
                             {"option", "to"}}));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(t55::ctl::RunJsonCommand("beep", json::parse(R"({"to":"10.55.0.7"})"), context)
                    .contains("sent"));
    // What asks for the broadcast gets it, as the window sends it.
    EXPECT_TRUE(t55::ctl::RunJsonCommand("beep", json::parse(R"({"broadcast":true})"), context)
                    .contains("sent"));
    EXPECT_TRUE(t55::ctl::RunJsonCommand(
                    "set-net", json::parse(R"({"machine":"1","ip":"10.0.0.2","mask":"255.255.255.0",
                                   "host":"10.0.0.1","gateway":"10.0.0.254",
                                   "serial":"001-002-003-004"})"),
                    context)
                    .contains("sent"));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].address, "255.255.255.255");
    EXPECT_EQ(sent[2].address, "255.255.255.255");
    EXPECT_EQ(asked, (std::vector<std::string>{"255.255.255.255", "10.55.0.7"}));
}

TEST_F(JsonCommandsTest, LinesAnswerUnderTheirIdOrLineNumber) {
    const auto answer = [this](std::string_view line, std::uint64_t number) {
        return t55::ctl::RunJsonCommandLine(line, number, context);
    };
    // An "id" in the object is echoed as it was given; without one, the line number passed in
    // takes its place, here 4.
    EXPECT_EQ(answer(R"({"cmd":"beep","to":"10.55.0.7","id":"a7"})", 3)->at("reply_to"), "a7");
    EXPECT_EQ(answer(R"({"cmd":"beep","to":"10.55.0.7"})", 4)->at("reply_to"), 4);
    EXPECT_EQ(sent.size(), 2u);
    // Text that is not JSON, JSON that is not an object, an object without "cmd", and a "cmd" that
    // is not a string. None has an id, so the answers carry the line number 9.
    for (const std::string_view bad :
         {"not json", "[1,2]", R"({"to":"10.55.0.7"})", R"({"cmd":5})"}) {
        const auto refused = answer(bad, 9);
        ASSERT_TRUE(refused) << bad;
        EXPECT_EQ(refused->at("reply_to"), 9) << bad;
        EXPECT_EQ(refused->value("usage", false), true) << bad << " -> " << *refused;
    }
    // A line of nothing but white space, including the carriage return of a CRLF ending, gets no
    // answer at all.
    EXPECT_FALSE(answer("  \r", 10));
    EXPECT_EQ(sent.size(), 2u);
}

}  // namespace
