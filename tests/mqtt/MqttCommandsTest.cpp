// What a broker's command may reach: the record of known readers and the refusals, through the
// watch's own JSON command path with a sender that keeps what would go on the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Ipv4Address.h"
#include "net/ReplyAddress.h"
#include "tools/t55ctl/JsonCommands.h"
#include "tools/t55ctl/MqttCommands.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using t55::ctl::KnownReaders;

struct Sent {
    std::string address;
    std::uint16_t port;
};

// The watch's host: 10.55.0.1/24, as in the end-to-end tests.
std::optional<std::string> RefusedDestination(const std::string& address) {
    const std::vector<t55::net::LocalNetwork> networks{{0x0a370001, 0xffffff00, "veth"},
                                                       {0x7f000001, 0xff000000, "lo"}};
    const auto parsed = t55::core::Ipv4Address::Parse(address, t55::core::LeadingZeros::Refused);
    const auto refusal = t55::net::RefusedReplyAddress(parsed->Value(), networks);
    if (refusal == t55::net::ReplyRefusal::None) {
        return std::nullopt;
    }
    return t55::net::ReplyRefusalText(refusal);
}

TEST(KnownReaders, AReportIsRememberedForADayASearchAnswerLongerAndTheOldestGoesFirst) {
    const auto t0 = KnownReaders::Clock::now();
    KnownReaders readers(3);
    readers.Heard("10.55.0.7", 40001, t0, false);
    readers.Heard("10.55.0.8", 39169, t0, true);
    EXPECT_EQ(readers.PortOf("10.55.0.7", t0 + 23h), 40001);
    EXPECT_EQ(readers.PortOf("10.55.0.7", t0 + 25h), std::nullopt);
    EXPECT_EQ(readers.PortOf("10.55.0.8", t0 + 1000h), 39169);
    EXPECT_EQ(readers.PortOf("10.55.0.9", t0), std::nullopt);
    // Heard again from another port: the newest port, and a new day.
    readers.Heard("10.55.0.7", 40002, t0 + 20h, false);
    EXPECT_EQ(readers.PortOf("10.55.0.7", t0 + 40h), 40002);
    // Full: the one heard from longest ago (10.55.0.8) makes room.
    readers.Heard("10.55.0.9", 39169, t0 + 21h, false);
    readers.Heard("10.55.0.10", 39169, t0 + 22h, false);
    EXPECT_EQ(readers.Size(), 3u);
    EXPECT_EQ(readers.PortOf("10.55.0.8", t0 + 22h), std::nullopt);
    EXPECT_EQ(readers.PortOf("10.55.0.7", t0 + 22h), 40002);
}

TEST(KnownReaders, TheWatchsEventsFeedTheRecord) {
    const auto now = KnownReaders::Clock::now();
    KnownReaders readers(100);
    readers.HeardEvent(json::parse(R"({"kind":"card-swipe","from":"10.55.0.7","port":40123,
        "reader":"10.55.0.7","replies":[{"to":"10.55.0.7","port":40123,"outcome":"sent"}]})"),
                       now);
    // A site reporting for a reader behind it: the reader the reply went to is known too.
    readers.HeardEvent(json::parse(R"({"kind":"card-swipe","from":"10.55.0.8","port":39169,
        "reader":"10.55.1.20","replies":[{"to":"10.55.1.20","port":39170,"outcome":"sent"}]})"),
                       now);
    // Not a report, or a reply that did not go: the address a datagram names is not taken.
    readers.HeardEvent(json::parse(R"({"kind":"unknown","from":"10.55.0.9","port":1,
        "reader":"10.55.0.9","replies":[]})"),
                       now);
    readers.HeardEvent(json::parse(R"({"kind":"card-swipe","from":"10.55.0.8","port":39169,
        "reader":"10.55.0.77","replies":[{"to":"10.55.0.77","port":9,"outcome":"refused-address"}]})"),
                       now);
    readers.HeardEvent(json::parse(R"({"kind":"reader-params","from":"10.55.0.30","port":39169,
        "reader":"10.55.0.30","replies":[]})"),
                       now);
    EXPECT_EQ(readers.PortOf("10.55.0.7", now), 40123);
    EXPECT_EQ(readers.PortOf("10.55.0.8", now), 39169);
    EXPECT_EQ(readers.PortOf("10.55.1.20", now), 39170);
    EXPECT_EQ(readers.PortOf("10.55.0.9", now), std::nullopt);
    EXPECT_EQ(readers.PortOf("10.55.0.77", now), std::nullopt);
    EXPECT_EQ(readers.PortOf("10.55.0.30", now + 1000h), 39169);  // a search answer
}

TEST(RunMqttCommand, OnlyAKnownReaderOnItsOwnPortIsReachedAndEveryOtherDestinationSendsNothing) {
    const auto now = KnownReaders::Clock::now();
    KnownReaders readers(100);
    readers.Heard("10.55.0.7", 40001, now, false);
    readers.Heard("10.55.0.255", 39169, now, false);  // a forged report: still no reader
    std::vector<Sent> sent;
    const t55::ctl::CommandContext watch{
        [&](const std::string& address, std::uint16_t port, std::span<const std::uint8_t>) {
            sent.push_back({address, port});
        },
        39169, RefusedDestination};
    auto run = [&](std::string_view name, const json& body) {
        return t55::ctl::RunJsonCommand(name, body, watch);
    };
    struct Case {
        std::string topicReader;
        std::string body;
        bool anyReader;
        std::string refusedSays;  // empty: sent
        std::uint16_t port = 0;
    };
    const std::string beep = R"({"machine":"1","id":"b"})";
    const std::vector<Case> cases = {
        {"10.55.0.7", beep, false, "", 40001},
        {"10.55.0.9", beep, false, "no reader this watch knows"},
        {"10.55.0.9", beep, true, "", 39169},
        {"10.55.0.7", R"({"machine":"1","dest-port":22})", false, "\"dest-port\" is not taken"},
        {"10.55.0.7", R"({"machine":"1","port":22})", true, "\"port\" is not taken"},
        {"10.55.0.7", R"({"machine":"1","local-port":22})", false, "\"local-port\" is not taken"},
        {"10.55.0.7", R"({"machine":"1","broadcast":true})", true, "\"broadcast\" is not taken"},
        {"10.55.0.7", R"({"machine":"1","broadcast":false})", false, "\"broadcast\" is not taken"},
        {"10.55.0.7", R"({"machine":"1","to":"10.55.0.8"})", false, "the topic names the reader"},
        {"10.55.0.7", R"({"machine":"1","to":"10.55.0.7"})", false, "", 40001},
        {"10.55.0.7", "[1]", false, "a command is a JSON object"},
        {"10.55.0.7", "{", false, "a command is a JSON object"},
        {"10.55.0.255", beep, false, "is the broadcast address of a local network"},
        {"reader-1", beep, true, "no dotted IPv4 address"},
        {"10.55.0.07", beep, true, "no dotted IPv4 address"},
        {"10.55.0", beep, true, "no dotted IPv4 address"},
        {"10.55.0.7.1", beep, true, "no dotted IPv4 address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topicReader + " " + c.body);
        sent.clear();
        const auto answer = t55::ctl::RunMqttCommand(c.topicReader, "beep", c.body,
                                                     {&readers, c.anyReader, run, now});
        if (c.refusedSays.empty()) {
            EXPECT_FALSE(answer.refused) << answer.result.dump();
            ASSERT_EQ(sent.size(), 1u) << answer.result.dump();
            EXPECT_EQ(sent[0].address, c.topicReader);
            EXPECT_EQ(sent[0].port, c.port);
            EXPECT_EQ(answer.result["sent"]["port"], c.port);
        } else {
            EXPECT_TRUE(answer.refused);
            EXPECT_TRUE(sent.empty()) << "sent to " << sent[0].address << ":" << sent[0].port;
            EXPECT_NE(answer.result.value("refused", std::string()).find(c.refusedSays),
                      std::string::npos)
                << answer.result.dump();
        }
    }
    // A network-parameter command is the broadcast it always is: no known reader needed, and
    // the topic's address is no destination.
    sent.clear();
    const auto network =
        t55::ctl::RunMqttCommand("10.55.0.9", "target-range-old",
                                 R"({"all":true,"host":"10.55.0.1"})", {&readers, false, run, now});
    EXPECT_FALSE(network.refused) << network.result.dump();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].address, "255.255.255.255");
    EXPECT_EQ(sent[0].port, 39169);

    // Every class of address that is no reader's, even with the record's rule lifted.
    for (const char* address : {"10.55.0.255", "255.255.255.255", "224.0.0.1", "127.0.0.1",
                                "0.0.0.0", "10.55.0.0", "10.55.0.1", "240.0.0.1"}) {
        SCOPED_TRACE(address);
        sent.clear();
        const auto answer =
            t55::ctl::RunMqttCommand(address, "beep", beep, {&readers, true, run, now});
        EXPECT_TRUE(answer.refused) << answer.result.dump();
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(answer.result["reply_to"], "b");
    }
}

}  // namespace
