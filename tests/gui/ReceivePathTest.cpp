// Applying decoded effects: in order, and a failure drops the rest of that datagram only.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "protocol/Dispatch.h"
#include "session/ApplyEffects.h"

namespace t55::session {
namespace {

using namespace t55::protocol;

// Records every call; Send fails while refuseSends is set.
class RecordingTarget : public EffectTarget {
public:
    // One "kind:value" text for each call, so that a single comparison checks both the order and
    // the contents.
    std::vector<std::string> calls;
    bool refuseSends = false;

    void setReportText(const std::string& text) override { calls.push_back("report:" + text); }
    void setCardText(const std::string& text) override { calls.push_back("card:" + text); }
    void setDataText(const std::string& text) override { calls.push_back("data:" + text); }
    void setStatusText(const std::string& text) override { calls.push_back("status:" + text); }
    // Two of the six fields, the first and the last, are enough to show that the array arrived the
    // right way round.
    void setClockTexts(const std::array<std::string, 6>& f) override {
        calls.push_back("clock:" + f[0] + "-" + f[5]);
    }
    void addOrReplaceReader(const std::array<std::string, 12>& row) override {
        calls.push_back("reader:" + row[0]);
    }
    void showMessage(const std::string& text) override { calls.push_back("message:" + text); }
    void send(const std::string& address, std::uint16_t port,
              std::span<const std::uint8_t> bytes) override {
        // Thrown before anything is recorded, so a refused send leaves no trace in calls.
        if (refuseSends) {
            throw std::runtime_error("network unreachable");
        }
        calls.push_back("send:" + address + ":" + std::to_string(port) + ":" +
                        std::to_string(bytes.size()));
    }
};

TEST(ReceivePath, AppliesEveryKindInOrder) {
    const Effects effects{ReportEffect{"r"},
                          CardEffect{"c"},
                          DataEffect{""},
                          StatusEffect{"s"},
                          ClockEffect{{"26", "", "", "", "", "9"}},
                          ReaderEffect{{"row"}},
                          MessageEffect{"m"},
                          SendEffect{"10.0.0.7", 39169, {1, 2, 3}}};
    RecordingTarget target;
    EXPECT_TRUE(applyEffects(effects, target));
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"report:r", "card:c", "data:", "status:s", "clock:26-9",
                                        "reader:row", "message:m", "send:10.0.0.7:39169:3"}));
}

TEST(ReceivePath, RefusedAcknowledgementKeepsWhatWasShownAndDropsTheRest) {
    // The card number is the last four bytes, lowest first: 9C 2E 5F 0B is read as 0B5F2E9C.
    const std::vector<std::uint8_t> swipe{0xD1, 192, 168,  1,    218,  5,   0,
                                          42,   0,   0x9C, 0x2E, 0x5F, 0x0B};
    ConsoleState state;
    Effects effects = DispatchDatagram(swipe, state, DecodeInputs{}).effects;
    // Placed after the acknowledgement, so it would turn up in calls if applying went on past the
    // failure.
    effects.emplace_back(MessageEffect{"never shown"});

    RecordingTarget target;
    target.refuseSends = true;
    // The exception from send does not get out of applyEffects; the caller learns of it from the
    // false result.
    EXPECT_FALSE(applyEffects(effects, target));
    // Two effects come before the acknowledgement, the card being the second, and they are not
    // undone.
    ASSERT_EQ(target.calls.size(), 2U);
    EXPECT_EQ(target.calls[1], "card:0B5F2E9C");

    // The next datagram is handled normally.
    target.refuseSends = false;
    target.calls.clear();
    // Uses the same state as the refused datagram, so this also shows that the failure left
    // nothing behind in it that stops the next one.
    EXPECT_TRUE(applyEffects(DispatchDatagram(swipe, state, DecodeInputs{}).effects, target));
    // The final 9 is the length of the acknowledgement in bytes.
    EXPECT_EQ(target.calls.back(), "send:192.168.1.218:39169:9");
}

}  // namespace
}  // namespace t55::session
