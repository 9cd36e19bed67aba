// Virtual cards follow their blocks: a T5577 configured and written as an EM4100 card is swiped
// with the frame's number, and one whose block 0 a reader cannot read is not seen at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Em4100.h"
#include "core/T55x7Config.h"
#include "protocol/CardCommands.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "sim/ReaderCard.h"
#include "sim/VirtualSite.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks that the number a virtual card is swiped with comes from its blocks, first on the card
// alone and then through a whole VirtualSite. Card commands are encoded as the console sends them,
// given to Receive, and judged by the answer datagram and the card left in the site's state. Send
// builds a new site for each command, so those cases cannot affect each other. The cloning test
// keeps one site instead, because the swipe at its end depends on the writes before it.
constexpr protocol::WriteGuard kGuard{0x11, 0x22, 0x33, 0x44};
constexpr protocol::MachineBytes kMachine{0x02, 0x00};
const SiteTime kStart{std::chrono::hours(1000)};
// Differs from the frame's id, so a result shows which of the two sources was used.
constexpr std::uint32_t kPage1Number = 0x11223344;  // page-1 block 2
// 0190787228 as the report shows it: blocks FF8... of version 0 and id 0B5F2E9C.
const core::Em4100Blocks kFrame = core::Em4100BlocksOf({0, 0x0B5F2E9C});

// Most significant byte first: 0x00148040 becomes 00 14 80 40.
Block B(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

VirtualCard Card(CardType type, std::uint32_t config, std::uint32_t block1, std::uint32_t block2) {
    VirtualCard card;
    card.type = type;
    card.page0[0] = B(config);
    card.page0[1] = B(block1);
    card.page0[2] = B(block2);
    // Page 1 is stored from its block 1 on, so index 0 is block 1 and index 1 is block 2, which
    // holds the fallback number.
    card.page1[0] = B(0x00148040);
    card.page1[1] = B(kPage1Number);
    return card;
}

// Holds a valid frame unless told otherwise, so a case that passes only a configuration tests the
// configuration alone.
VirtualCard T5577(std::uint32_t config, std::uint32_t block1 = kFrame.block1,
                  std::uint32_t block2 = kFrame.block2) {
    return Card(CardType::T5577, config, block1, block2);
}

TEST(SimCardFollowsBlocks, TheSwipedNumberFollowsBlock0AndTheFrame) {
    struct Case {
        const char* name;
        VirtualCard card;
        // Empty means that the reader does not see the card, which is different from falling back
        // to the page-1 number.
        std::optional<std::uint32_t> number;
    };
    // The frame's number needs both a fitting configuration and an intact frame. 0x00148051 only
    // adds 0x11 to 0x00148040 and keeps the number, while 0x00148048 adds 0x08 and falls back to
    // page 1. Flipping one bit of block 2 also falls back. The last two cases show that block 0
    // has no such effect on a T5557 or T5567.
    const Case cases[] = {
        {"EM4100 configuration and frame", T5577(0x00148040), 0x0B5F2E9C},
        {"with the worked example's frame", T5577(0x00148040, 0xFF8C6529, 0x8C94A940), 0x22334455},
        {"EM4100 with a password and POR delay", T5577(0x00148051), 0x0B5F2E9C},
        {"EM4100 configuration, blank blocks", T5577(0x00148040, 0, 0), kPage1Number},
        {"EM4100 configuration, one bit off the frame",
         T5577(0x00148040, kFrame.block1, kFrame.block2 ^ 0x100), kPage1Number},
        {"factory configuration over a frame", T5577(0x000880E8), kPage1Number},
        {"RF/32", T5577(0x00088040), kPage1Number},
        {"bi-phase", T5577(0x00150040), kPage1Number},
        {"three blocks", T5577(0x00148060), kPage1Number},
        {"sequence terminator", T5577(0x00148048), kPage1Number},
        {"answer on request", T5577(0x00148240), kPage1Number},
        {"extended RF/64 inverse data", T5577(0x607E8042), kPage1Number},
        {"extended RF/64", T5577(0x607E8040), 0x0B5F2E9C},
        {"maximum block 0", T5577(0x00148000), std::nullopt},
        {"reserved modulation", T5577(0x00149040), std::nullopt},
        {"T5557 keeps its number", Card(CardType::T5557, 0x00148040, kFrame.block1, kFrame.block2),
         kPage1Number},
        {"T5567 with maximum block 0 is still seen", Card(CardType::T5567, 0x00148000, 0, 0),
         kPage1Number},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwipeNumberOf(c.card), c.number) << c.name;
        EXPECT_EQ(IsCardSeen(c.card), c.number.has_value()) << c.name;
    }
}

VirtualReader Reader() {
    VirtualReader reader;
    reader.model = ReaderModel::CrossGateway;
    reader.address = {10, 55, 0, 8};
    reader.mask = {255, 255, 255, 0};
    reader.targetHost = {10, 55, 0, 1};
    // Has to match kMachine, which holds the same number with its low byte first.
    reader.machineNo = 2;
    reader.serial = {0, 0, 0, 2};
    return reader;
}

VirtualSite Site(std::optional<VirtualCard> card) {
    SiteOptions options;
    options.guard = kGuard;
    options.reportsTo = 0x7F000001U;
    options.reportPort = 40000;
    // A fixed time keeps the site's output the same on each run.
    options.localTime = [] { return LocalSeconds{std::chrono::seconds(1798000000)}; };
    return VirtualSite({Reader()}, {std::move(card)}, std::move(options), kStart);
}

// The address set in Reader(), as the number Receive takes; the two must be changed together.
const std::uint32_t kReaderAddress = core::Ipv4Address{10, 55, 0, 8}.Value();

// The answer to one card command and the card afterwards.
struct Answered {
    Bytes answer;
    std::optional<VirtualCard> card;
};

// The card is copied out of the state, because the site ends with this function. An empty answer
// means that no datagram was sent.
Answered Send(std::optional<VirtualCard> card, const Bytes& datagram) {
    VirtualSite site = Site(std::move(card));
    const SiteStep step = site.Receive(datagram, kReaderAddress);
    Answered answered{{}, site.State(0).card};
    if (!step.datagrams.empty()) {
        answered.answer = step.datagrams.front().bytes;
    }
    return answered;
}

protocol::CardRequest Request() {
    protocol::CardRequest request;
    request.machine = kMachine;
    return request;
}

Bytes WriteBlocks12(std::uint32_t block1, std::uint32_t block2) {
    protocol::CardRequest request = Request();
    // Bit n selects block n, so 0x06 is blocks 1 and 2. Their data follows in ascending order,
    // four bytes each.
    request.page0Mask = 0x06;
    for (const std::uint32_t value : {block1, block2}) {
        const Block block = B(value);
        request.blockData.insert(request.blockData.end(), block.begin(), block.end());
    }
    return protocol::EncodeWriteBlocks(request, kGuard);
}

Bytes WriteConfig(std::uint32_t config) {
    protocol::CardRequest request = Request();
    request.configuration = B(config);
    return protocol::EncodeWriteConfigBlock(request, kGuard);
}

TEST(SimCardFollowsBlocks, ACardTheReaderCannotReadGetsTheNoCardAnswer) {
    protocol::CardRequest read = Request();
    read.page0Mask = 0x06;
    const Bytes commands[] = {WriteBlocks12(1, 2), WriteConfig(0x000880E8),
                              protocol::EncodeReadBlocks(read)};
    // Each configuration makes the card unreadable. The expected answer is taken from a site with
    // no card instead of being spelled out, so the two situations must look the same byte for
    // byte.
    for (const std::uint32_t config : {0x00148000U, 0x00149040U, 0x00088008U}) {
        const VirtualCard silent = T5577(config);
        for (const Bytes& command : commands) {
            const Answered none = Send(std::nullopt, command);
            const Answered answered = Send(silent, command);
            // Without this, two empty answers would compare equal and prove nothing.
            ASSERT_FALSE(none.answer.empty());
            EXPECT_EQ(answered.answer, none.answer) << std::hex << config;
            // Even the command that writes a readable configuration has no effect on such a card.
            EXPECT_EQ(answered.card, silent) << std::hex << config;
        }
    }
    // The same commands on a readable card are done (status 0 in byte 7).
    for (const Bytes& command : commands) {
        // at() throws on an answer shorter than eight bytes, which fails the test. The braces
        // print the command code as a number, not as a character.
        EXPECT_EQ(Send(T5577(0x00148040), command).answer.at(7), 0) << int{command[0]};
    }
}

TEST(SimCardFollowsBlocks, ACardClonedThroughTheCardCommandsIsSwipedWithItsNumber) {
    VirtualSite site = Site(T5577(0x000880E8, 0, 0));
    // With the factory configuration and blank blocks, the swipe gives the page-1 number; the
    // later change is measured against this.
    EXPECT_EQ(site.SwipePlacedCard(0, kStart).events.at(0).card, kPage1Number);
    const auto blocks = core::Em4100BlocksOf({0, 0x0B5F2E9C});
    // Both commands go to the same site, so the configuration is written onto the card that
    // already holds the frame.
    for (const Bytes& command :
         {WriteBlocks12(blocks.block1, blocks.block2), WriteConfig(core::kEm4100Config)}) {
        const SiteStep step = site.Receive(command, kReaderAddress);
        ASSERT_EQ(step.datagrams.size(), 1U);
        EXPECT_EQ(step.datagrams[0].bytes.at(7), 0) << int{command[0]};
    }
    const SiteStep swiped = site.SwipePlacedCard(0, kStart + std::chrono::seconds(10));
    ASSERT_EQ(swiped.events.size(), 1U);
    EXPECT_EQ(swiped.events[0].report, ReportKind::Swipe);
    EXPECT_EQ(swiped.events[0].card, 0x0B5F2E9CU);
    EXPECT_EQ(site.SwipedCard(0), 0x0B5F2E9CU);
    // The console shows the number as the window's card number.
    protocol::ConsoleState console;
    // The swipe's own datagram goes through the console's decoder. The effects are kept in a
    // variable because line points into them.
    const auto shown =
        protocol::DispatchDatagram(swiped.datagrams.at(0).bytes, console, {}).effects;
    ASSERT_FALSE(shown.empty());
    const auto* line = std::get_if<protocol::ReportEffect>(&shown.front());
    ASSERT_NE(line, nullptr);
    // 0x0B5F2E9C is 190787228 in decimal, padded to ten digits.
    EXPECT_NE(line->text.find("物理卡号[0190787228]"), std::string::npos) << line->text;
}

TEST(SimCardFollowsBlocks, NoCardOrAnUnreadableOneIsNeverSwipedNorReported) {
    for (const std::optional<VirtualCard>& card :
         {std::optional<VirtualCard>{}, std::optional<VirtualCard>{T5577(0x00148000)},
          std::optional<VirtualCard>{T5577(0x00149040)}}) {
        VirtualSite site = Site(card);
        const SiteStep step = site.SwipePlacedCard(0, kStart);
        EXPECT_TRUE(step.datagrams.empty());
        EXPECT_TRUE(step.events.empty());
        EXPECT_EQ(site.SwipedCard(0), std::nullopt);
        if (card) {
            // Nor are its blocks reported.
            EXPECT_TRUE(site.SendBlocks(0).datagrams.empty());
        }
    }
    // The counterpart with a readable card, without which the empty results above could come from
    // a site that never reports blocks.
    EXPECT_EQ(Site(T5577(0x00148040)).SendBlocks(0).datagrams.size(), 1U);
}

}  // namespace
}  // namespace t55::sim
