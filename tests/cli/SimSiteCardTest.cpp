// t55sim site with cards in its readers' fields, run as a program on loopback: the console's card
// commands answered where the search answers go, cards placed and taken through standard input,
// and the card data reports that input lines make readers send.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "SimCall.h"
#include "SiteProcess.h"
#include "TestSocket.h"
#include "protocol/CardCommands.h"
#include "tools/t55sim/SiteInput.h"

namespace {

using nlohmann::json;
using t55::protocol::CardRequest;
using t55::testing::Call;
using t55::testing::ChildProcess;
using t55::testing::FreePort;
using t55::testing::Hex;
using t55::testing::InputSite;
using t55::testing::kGuard;
using t55::testing::kGuardText;
using t55::testing::Printed;
using t55::testing::Shown;
using t55::testing::TestSocket;
using Bytes = std::vector<std::uint8_t>;

// Serial in the form the site prints: serial=1-2-3-4 on the command line comes back with its parts
// padded to three digits. Both tests that start a site give machine 1 this serial.
constexpr const char* kSerial = "001-002-003-004";

// Starts a console command for machine 1. The machine number goes low byte first, so {0x01, 0x00}
// is 1 and shows up as 0100 in the answers. The callers set the block masks, data and password
// themselves; both masks select by bit.
CardRequest Request() {
    CardRequest request;
    request.machine = {0x01, 0x00};
    return request;
}

// Builds the line the site prints for a datagram it heard, before the line of the reader that
// acted on it. The port is the console's own, not the site's, and the count of answers is 0 when
// the reader stays silent.
json Received(std::uint16_t port, const Bytes& bytes, std::size_t answers) {
    return json{{"from", "127.0.0.1"},
                {"port", port},
                {"to", "127.0.0.1"},
                {"hex", Hex(bytes)},
                {"answers", answers}};
}

// Builds the card object for the first test's reader, where only page 0 changes. The rest follows
// from the reader's options: serial 1-2-3-4 gives block 01020304, and the number 804001020304 is
// the last two bytes of 00148040 followed by that block. Locked block 6 comes from card-locked=6.
json CardBlocks(const std::vector<std::string>& page0) {
    return json{{"type", "t5577"}, {"number", "804001020304"},
                {"divider", 32},   {"password-mode", false},
                {"page0", page0},  {"page1", {"00148040", "01020304", "00000000", "00000000"}},
                {"locked", {6}}};
}

// One reader with a card at 127.0.0.1, the console's socket beside it: a write, then a read of
// what was written, both answered to the console at the site's port.
TEST(SimSiteCard, AWriteThenAReadReturnsTheData) {
    TestSocket console;
    // The port is picked before the site starts, because the site's --port and the console's sends
    // must agree on it.
    const std::uint16_t port = FreePort();
    // With --answer-to source the answers go back to the socket a command came from, which is why
    // console.Receive() gets them. The guard given here is the one that kGuard encodes in the
    // writes below.
    InputSite site({"--bind", "127.0.0.1", "--port", std::to_string(port), "--answer-to", "source",
                    "--write-guard", kGuardText, "--reader",
                    "ip=127.0.0.1,machine=1,serial=1-2-3-4,card=t5577,card-locked=6"});
    // Waiting for the listening line makes sure the site's socket is open. A datagram sent earlier
    // could be lost, and the test would then wait for an answer that does not come.
    const std::optional<json> listening = site.ReadJson();
    ASSERT_TRUE(listening && listening->contains("listening"));

    CardRequest write = Request();
    // Bit n selects block n of page 0, so 0x06 is blocks 1 and 2. The data holds four bytes per
    // selected block, lowest block first: a1a2a3a4 goes to block 1 and b1b2b3b4 to block 2.
    write.page0Mask = 0x06;
    write.blockData = {0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
    const Bytes writeCommand = t55::protocol::EncodeWriteBlocks(write, kGuard);
    console.SendTo(writeCommand, port);
    const auto written = console.Receive();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->port, port);
    // Status 0, divider 32, six bytes of card number.
    const std::string writeResult =
        "22"
        "7f000001"
        "0100"
        "00"
        "20"
        "06"
        "804001020304";
    // The answer opens with the command byte, the reader's address 7f000001 and the machine number
    // low byte first. The 06 before the card number counts the bytes that follow it, so a write's
    // answer carries no block data.
    EXPECT_EQ(written->hex, writeResult);
    // Page 0 after the write: block 0 still holds the configuration, blocks 1 and 2 the new data,
    // and the others are zero. The same list serves the later checks, since neither the read nor
    // the refused write may change the card.
    const std::vector<std::string> after{"000880e8", "a1a2a3a4", "b1b2b3b4", "00000000",
                                         "00000000", "00000000", "00000000", "00000000"};
    // ReadJson takes the site's output one line at a time, so the lines have to be read in the
    // order they are printed: first the datagram, then what the reader did with it. Skipping one
    // would shift the later comparisons.
    EXPECT_EQ(site.ReadJson(), Received(console.Port(), writeCommand, 1));
    // The whole object is compared, so a field added to this line or dropped from it fails the
    // test as well as a wrong value.
    EXPECT_EQ(site.ReadJson(), (json{{"reader", kSerial},
                                     {"machine", 1},
                                     {"command", "write-blocks"},
                                     {"status", 0},
                                     {"outcome", "done"},
                                     {"card", CardBlocks(after)},
                                     {"answer", writeResult}}));

    CardRequest read = Request();
    read.page0Mask = 0x06;
    // Page 1 blocks are counted from 1, unlike those of page 0. Mask 0x04 is bit 2 and so block 2,
    // the second entry of the page1 list, which is 01020304.
    read.page1Mask = 0x04;
    const Bytes readCommand = t55::protocol::EncodeReadBlocks(read);
    console.SendTo(readCommand, port);
    const auto got = console.Receive();
    ASSERT_TRUE(got);
    // The length byte is hexadecimal: 0x12 is 18, six bytes of card number and three blocks of
    // four bytes. The page 0 blocks come first in ascending order, then the page 1 block.
    EXPECT_EQ(got->hex,
              "21"
              "7f000001"
              "0100"
              "00"
              "20"
              "12"
              "804001020304"
              "a1a2a3a4"
              "b1b2b3b4"
              "01020304");
    EXPECT_EQ(site.ReadJson(), Received(console.Port(), readCommand, 1));
    const std::optional<json> readLine = site.ReadJson();
    ASSERT_TRUE(readLine);
    EXPECT_EQ((*readLine)["command"], "read-blocks");
    // Reading must leave the card as the write left it.
    EXPECT_EQ((*readLine)["card"], CardBlocks(after));

    // A locked block: status 1 and the card as it was.
    write.page0Mask = 0x40;
    // Mask 0x40 is bit 6, the block that card-locked=6 protects. The guard is right this time, so
    // the lock alone is what makes the write fail.
    const Bytes locked = t55::protocol::EncodeWriteBlocks(write, kGuard);
    console.SendTo(locked, port);
    const auto refused = console.Receive();
    ASSERT_TRUE(refused);
    // The status is the eighth byte: one command byte, four of address and two of machine number
    // come before it, which makes 14 hexadecimal digits.
    EXPECT_EQ(refused->hex.substr(14, 2), "01");
    EXPECT_EQ(site.ReadJson(), Received(console.Port(), locked, 1));
    const std::optional<json> lockedLine = site.ReadJson();
    ASSERT_TRUE(lockedLine);
    // A locked block is noticed by comparison: block 6 still reads as zeros instead of the data
    // sent. The reader answers with status 1, so the datagram's line above counts one answer.
    EXPECT_EQ((*lockedLine)["outcome"], "read-back-differs");
    EXPECT_EQ((*lockedLine)["card"], CardBlocks(after));

    // Another guard: no answer, and the line says why.
    const Bytes wrongGuard = t55::protocol::EncodeWriteBlocks(write, {0, 0, 0, 0});
    console.SendTo(wrongGuard, port);
    // No Receive here, as there is nothing to wait for. The count of 0 in the datagram's line
    // shows that no answer went out, and the reader's own line gives the reason.
    EXPECT_EQ(site.ReadJson(), Received(console.Port(), wrongGuard, 0));
    const std::optional<json> ignored = site.ReadJson();
    ASSERT_TRUE(ignored);
    EXPECT_EQ((*ignored)["ignored"], "write-guard");

    // The end of standard input does not end the site, so it still has to be stopped explicitly.
    site.CloseInput();
    site.StopCleanly(false);
}

// Input lines place and take cards and make readers send reports to --to and --to-port; the end
// of input leaves the site running.
TEST(SimSiteCard, InputLinesPlaceCardsAndSendReports) {
    // The console's socket has to exist before the site starts, because its port is passed as
    // --to-port.
    TestSocket console;
    const std::uint16_t port = FreePort();
    InputSite site({"--bind", "127.0.0.1", "--port", std::to_string(port), "--answer-to", "source",
                    "--write-guard", kGuardText, "--to", "127.0.0.1", "--to-port",
                    std::to_string(console.Port()), "--reader",
                    "ip=127.0.0.1,machine=1,serial=1-2-3-4", "--reader",
                    "ip=127.0.0.1,machine=2,serial=5-6-7-8,card=t5557"});
    const std::optional<json> listening = site.ReadJson();
    ASSERT_TRUE(listening && listening->contains("listening"));

    // No card yet: the console's read gets status 4 with zeros for divider and number.
    CardRequest read = Request();
    read.page0Mask = 0x01;
    console.SendTo(t55::protocol::EncodeReadBlocks(read), port);
    const auto empty = console.Receive();
    ASSERT_TRUE(empty);
    // After status 04 come divider 00, length 06 and six zero bytes. The length stays 6 although
    // there is no card, and no block data follows even though block 0 was asked for.
    EXPECT_EQ(empty->hex,
              "217f000001010004000600000000"
              "0000");
    // This is the datagram's line. It is taken off the output here so that the next read gets the
    // reader's line.
    ASSERT_TRUE(site.ReadJson());
    const std::optional<json> noCard = site.ReadJson();
    ASSERT_TRUE(noCard);
    EXPECT_EQ((*noCard)["outcome"], "no-card");
    // The card key is there with a null value rather than left out. The line is const, and
    // nlohmann's const operator[] requires the key to exist.
    EXPECT_EQ((*noCard)["card"], nullptr);

    // The configuration 000880f8 differs from the 000880e8 seen in the first test by a single bit,
    // 0x10, and turns password mode on. The page1 item is 32 digits, four blocks of eight, which
    // end up as blocks 1 to 4 of page 1.
    site.Write("card 1 put t5577 config=000880f8 password=5a3c9e71 page1=" +
               std::string("0014804011223344aaaaaaaabbbbbbbb") + "\n");
    const std::optional<json> put = site.ReadJson();
    ASSERT_TRUE(put);
    // Input lines are counted from 1, and every later line number in this test follows from this
    // one.
    EXPECT_EQ((*put)["line"], 1);
    EXPECT_EQ((*put)["reader"], kSerial);
    // The number comes from page 1 and not from the reader's serial: 8040 from the end of the
    // first block, then 11223344 from the second.
    EXPECT_EQ((*put)["card"]["number"], "804011223344");
    EXPECT_EQ((*put)["card"]["password-mode"], true);
    // The password= item is stored as block 7 of page 0, where the blocks report below picks it
    // up.
    EXPECT_EQ((*put)["card"]["page0"][7], "5a3c9e71");

    // The read setting decides the blocks of the blocks report.
    CardRequest setting = Request();
    setting.password = {0x5A, 0x3C, 0x9E, 0x71};
    setting.usePassword = true;
    // 0x80 is block 7 of page 0, the password block, and 0x10 is block 4 of page 1, which holds
    // bbbbbbbb. The blocks report carries both masks as 8010, followed by these two blocks.
    setting.page0Mask = 0x80;
    setting.page1Mask = 0x10;
    const Bytes set = t55::protocol::EncodeSetReadBlocks(setting, kGuard);
    console.SendTo(set, port);
    const auto confirmed = console.Receive();
    ASSERT_TRUE(confirmed);
    // The confirmation is eight bytes: command, address, machine 0100 and status 00. It has
    // neither a divider nor a card number.
    EXPECT_EQ(confirmed->hex,
              "4a7f00000101"
              "0000");
    EXPECT_EQ(site.ReadJson(), Received(console.Port(), set, 1));
    // The masks come back as lists of block numbers, 0x80 as 7 and 0x10 as 4, which confirms that
    // page 1 is counted from 1 here too.
    EXPECT_EQ(
        site.ReadJson(),
        (json{{"reader", kSerial},
              {"machine", 1},
              {"command", "set-read-blocks"},
              {"read-setting",
               {{"page0", {7}}, {"page1", {4}}, {"password", "5a3c9e71"}, {"use-password", true}}},
              {"answer",
               "4a7f00000101"
               "0000"}}));

    // An input line, the report name expected in the site's JSON, and the datagram as hexadecimal
    // text. That text is checked twice, at the console's socket and in the printed line.
    struct Step {
        std::string line;
        std::string report;
        std::string hex;
    };
    // The three reports depend on the setup above. The blocks report follows the read setting and
    // takes its divider from the card's configuration. The area-update line has a tab and outer
    // blanks, which must not matter, and carries 11223344 low byte first as 44332211. The sectors
    // report is reader 2's first, so its sequence number is 1 again: the readers count separately.
    const Step steps[] = {
        {"report 1 blocks", "blocks",
         "d5"
         "7f000001"
         "0100"
         "0100"  // the reader's first sequence number
         "8010"
         "20"
         "804011223344"
         "5a3c9e71"
         "bbbbbbbb"},
        {"  report\t1 area-update password 3 0  ", "area-update",
         "cd3a"
         "7f000001"
         "010000"
         "44332211"
         "03"
         "00"},
        {"report 2 sectors 2 1 1 " + std::string(96, 'e'), "sectors",
         "c3"
         "7f000001"
         "0200"
         "0100"
         "020101"
         "08070605" +  // the card number's last four bytes, low byte first
             std::string(96, 'e')},
    };
    // One line is written and its datagram and JSON line are collected before the next is written,
    // so a failure points at its own step.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        site.Write(step.line + "\n");
        const auto got = console.Receive();
        ASSERT_TRUE(got) << step.line;
        EXPECT_EQ(got->hex, step.hex) << step.line;
        const std::optional<json> line = site.ReadJson();
        ASSERT_TRUE(line) << step.line;
        EXPECT_EQ((*line)["line"], i + 2) << step.line;
        EXPECT_EQ((*line)["report"], step.report) << step.line;
        EXPECT_EQ((*line)["to"], "127.0.0.1") << step.line;
        EXPECT_EQ((*line)["port"], console.Port()) << step.line;
        EXPECT_EQ((*line)["hex"], step.hex) << step.line;
        EXPECT_EQ((*line)["sent"], true) << step.line;
    }

    // Refused lines name their line and leave the site running; the end of input too.
    site.Write("card 1 take\nreport 1 blocks\nreport 3 blocks\ncard 1 put t5578\n");
    site.CloseInput();
    const std::optional<json> taken = site.ReadJson();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, (json{{"line", 5}, {"reader", kSerial}, {"machine", 1}, {"card", nullptr}}));
    EXPECT_EQ(site.ReadJson(),
              (json{{"error",
                     "line 6: reader 1 (serial 001-002-003-004) has no card in its "
                     "field to send blocks of"}}));
    EXPECT_EQ(site.ReadJson(), (json{{"error", "line 7: no reader has machine number 3"}}));
    const std::optional<json> badType = site.ReadJson();
    ASSERT_TRUE(badType);
    // value() with a default gives an empty text when the key is missing, so a line of another
    // kind fails the check instead of throwing. The search covers just the start of the message.
    EXPECT_NE(badType->value("error", "").find("line 8: the card type is t5557, t5567 or t5577"),
              std::string::npos)
        << badType->dump();

    // An answer after the end of input proves that the site is still running. The two lines this
    // read produces are taken off the output so that the state lines come next.
    console.SendTo(t55::protocol::EncodeReadBlocks(read), port);
    ASSERT_TRUE(console.Receive());
    ASSERT_TRUE(site.ReadJson());
    ASSERT_TRUE(site.ReadJson());

    // The state lines carry the card and the read setting.
    site.Signal(SIGUSR1);
    const std::optional<json> first = site.ReadJson();
    ASSERT_TRUE(first && first->contains("state"));
    EXPECT_EQ((*first)["state"]["card"], nullptr);
    EXPECT_EQ((*first)["state"]["read-setting"]["page0"], json({7}));
    // The blocks report used number 1. The area-update report, the answers to the console and the
    // blocks report refused for lack of a card have not moved the count.
    EXPECT_EQ((*first)["state"]["sequence"], 1);
    const std::optional<json> second = site.ReadJson();
    ASSERT_TRUE(second && second->contains("state"));
    EXPECT_EQ((*second)["state"]["card"]["type"], "t5557");
    // A t5557 has two blocks in page 1, where the t5577 above has four. The second holds the
    // serial 5-6-7-8 of this reader.
    EXPECT_EQ((*second)["state"]["card"]["page1"], json({"00148040", "05060708"}));
    // The set command named machine 1, so reader 2 has no setting although it stands at the same
    // address.
    EXPECT_EQ((*second)["state"]["read-setting"], nullptr);

    site.StopCleanly();
}

// Calls the parser directly, without a site process, so wording and limits can be tried in bulk.
// Nothing here depends on whether a machine exists; that is checked when a line is carried out.
TEST(SimSiteCard, InputLinesAreCheckedWordByWord) {
    struct Case {
        std::string line;
        std::string message;  // empty: accepted
    };
    // Most limits are tried at the last value taken and the first refused: machine 65535 and
    // 65536, 255 and 256 keys, eight and nine card digits. Numbers are plain digits, so -1 and
    // 0x1F are refused. The data item of 48 digits is six blocks of eight. Messages are fragments,
    // long enough to tell which rule refused the line.
    const Case cases[] = {
        {"", ""},
        {" \t ", ""},
        {"card 1 put t5567 locked=0+7 data=" + std::string(48, '0'), ""},
        {"report 65535 area-read 1 12 " + std::string(96, 'F'), ""},
        {"report 1 sectors 16 15 1", ""},
        {"cards 1 take", "unknown line \"cards\""},
        {"card", "card needs a MACHINE number"},
        {"card 65536 take", "MACHINE takes a machine number from 0 to 65535, not \"65536\""},
        {"card 1", "card takes put or take"},
        {"card 1 drop", "card takes put or take, not \"drop\""},
        {"card 1 take now", "the line is card MACHINE take"},
        {"card 1 put", "the line is card MACHINE put TYPE"},
        {"card 1 put t5577 config", "\"config\" is not ITEM=VALUE"},
        {"card 1 put t5577 colour=red", "unknown card item \"colour\""},
        {"card 1 put t5557 page1=00", "page1= takes 16 hexadecimal digits for a t5557"},
        {"card 1 put t5577 config=1 config=2", "config= takes 8 hexadecimal digits"},
        {"report 1", "report takes blocks, sectors, area-read or area-update"},
        {"report 1 block", "not \"block\""},
        {"report 1 blocks 2", "the line is report MACHINE blocks"},
        {"report 1 sectors 1 0", "the line is report MACHINE sectors TOTAL FIRST COUNT [HEX]"},
        {"report 1 sectors 256 0 1", "TOTAL takes a number from 0 to 255, not \"256\""},
        {"report 1 sectors 1 0 1 abc", "HEX takes pairs of hexadecimal digits"},
        {"report 1 area-read 1 0 00", "HEX48 takes 96 hexadecimal digits (48 bytes), not 2"},
        {"report 1 area-read 1", "the line is report MACHINE area-read AREA RESULT [HEX48]"},
        {"report 1 area-update key 1 0", "area-update takes password or data, not \"key\""},
        {"report 1 area-update data 1 -1", "RESULT takes a number from 0 to 255"},
        {"swipe 1 0B5F2E9C", ""},
        {"swipe 65535 f", ""},
        {"keys 1 1234#", ""},
        {"keys 0 " + std::string(255, '7'), ""},
        {"swipe", "swipe needs a MACHINE number"},
        {"swipe 1", "the line is swipe MACHINE CARD"},
        {"swipe 1 12 34", "the line is swipe MACHINE CARD"},
        {"swipe x 12", "MACHINE takes a machine number from 0 to 65535, not \"x\""},
        {"swipe 1 123456789",
         "CARD takes the card number as 1 to 8 hexadecimal digits, not \"123456789\""},
        {"swipe 1 0B5F2E9G", "CARD takes the card number as 1 to 8 hexadecimal digits"},
        {"swipe 1 -1", "CARD takes the card number as 1 to 8 hexadecimal digits"},
        {"swipe 1 0x1F", "CARD takes the card number as 1 to 8 hexadecimal digits"},
        // A long word is cut in the message.
        {"swipe 1 " + std::string(40, 'a'), "not \"" + std::string(32, 'a') + "\""},
        {"keys", "keys needs a MACHINE number"},
        {"keys 1", "the line is keys MACHINE TEXT"},
        {"keys 1 12 #", "the line is keys MACHINE TEXT"},
        {"keys 65536 1", "MACHINE takes a machine number from 0 to 65535"},
        {"keys 1 " + std::string(256, '7'), "TEXT takes at most 255 keys, not 256"},
    };
    for (const Case& c : cases) {
        const t55::simtool::SiteLine line = t55::simtool::ParseSiteLine(c.line);
        if (c.message.empty()) {
            EXPECT_EQ(line.error, "") << c.line;
            continue;
        }
        // A refused line must also carry no action, so that a caller looking at the action alone
        // does nothing with it.
        EXPECT_EQ(line.action, t55::simtool::SiteAction::None) << c.line;
        EXPECT_NE(line.error.find(c.message), std::string::npos) << c.line << ": " << line.error;
    }
}

// Checks the parsed values, where the test above checks acceptance. Fields a line does not use
// must keep their empty value: a swipe has no keys and a keys line has card 0.
TEST(SimSiteCard, SwipeAndKeysLinesCarryTheCardAndTheKeys) {
    struct Case {
        std::string line;
        t55::simtool::SiteAction action;
        std::uint16_t machine;
        std::uint32_t card;
        std::string keys;
    };
    using t55::simtool::SiteAction;
    // Card numbers are read as hexadecimal without padding, so f is 0xF, and ffffffff fills all 32
    // bits. Card 00000000 is a valid swipe, so a card of 0 cannot be taken to mean that there is
    // none; the action tells. Tabs and repeated blanks separate words like a single blank.
    const Case cases[] = {
        {"swipe 1 0B5F2E9C", SiteAction::Swipe, 1, 0x0B5F2E9C, ""},
        {"swipe\t65535  f", SiteAction::Swipe, 65535, 0xF, ""},
        {" swipe 7 00000000 ", SiteAction::Swipe, 7, 0, ""},
        {"swipe 2 ffffffff", SiteAction::Swipe, 2, 0xFFFFFFFF, ""},
        {"keys 3 12#", SiteAction::Keys, 3, 0, "12#"},
        {"keys 0 *", SiteAction::Keys, 0, 0, "*"},
    };
    for (const Case& c : cases) {
        const t55::simtool::SiteLine line = t55::simtool::ParseSiteLine(c.line);
        EXPECT_EQ(line.error, "") << c.line;
        EXPECT_EQ(line.action, c.action) << c.line;
        EXPECT_EQ(line.machine, c.machine) << c.line;
        EXPECT_EQ(line.card, c.card) << c.line;
        EXPECT_EQ(line.keys, c.keys) << c.line;
    }
}

// Refused before any socket is opened.
TEST(SimSiteCard, CardDefinitionsThatAreOffAreUsageErrors) {
    // A definition that is fine by itself, so the card item appended to it is what gets refused.
    const std::string reader = "ip=127.0.0.1,machine=1,serial=1-1-1-1";
    struct Case {
        std::string definition;
        std::string message;
    };
    // The three ways to be wrong: a type that is not known, a card item without card= to apply to,
    // and a block number above 7, the last block of page 0.
    const Case cases[] = {
        {reader + ",card=t5578", "card= takes t5557, t5567 or t5577"},
        {reader + ",card-password=00000000", "card-password= describes the card"},
        {reader + ",card=t5577,card-locked=9", "card-locked= takes block numbers 0 to 7"},
    };
    for (const Case& c : cases) {
        // On loopback and ending at once, should the definition be taken after all.
        const std::vector<std::string> args{"site",     "--bind",   "127.0.0.1", "--port",
                                            "0",        "--linger", "0",         "--write-guard",
                                            kGuardText, "--reader", c.definition};
        const Printed p = Call(args);
        EXPECT_EQ(p.exitCode, 2) << Shown(args);
        // Nothing on standard output means that the site did not get as far as its listening line.
        EXPECT_EQ(p.out, "") << Shown(args);
        EXPECT_NE(p.err.find(c.message), std::string::npos) << Shown(args) << ": " << p.err;
    }
}

TEST(SimSiteCard, GeneratedReadersCanAllHoldACard) {
    // Port 0 lets the system choose, and --linger 0 ends the run at once, so Call returns without
    // a signal having to be sent.
    const std::vector<std::string> base{"site",     "--bind",    "127.0.0.1", "--port",
                                        "0",        "--linger",  "0",         "--write-guard",
                                        kGuardText, "--readers", "2"};
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--cards", "t5567", "--state-at-exit"});
    const Printed p = Call(args);
    ASSERT_EQ(p.exitCode, 0) << p.err;
    std::vector<std::string> numbers;
    std::istringstream lines(p.out);
    // The output mixes line kinds; those without a state are parsed and passed over. Text that is
    // not JSON makes parse throw, which fails the test.
    for (std::string line; std::getline(lines, line);) {
        const json j = json::parse(line);
        if (j.contains("state")) {
            EXPECT_EQ(j["state"]["card"]["type"], "t5567");
            // A t5567 has four blocks in page 1, like the t5577 and unlike the t5557.
            EXPECT_EQ(j["state"]["card"]["page1"].size(), 4u);
            numbers.push_back(j["state"]["card"]["number"]);
        }
    }
    // The count is asserted first, as the comparison below indexes both entries.
    ASSERT_EQ(numbers.size(), 2u);
    // Generated cards must differ, or a console could not tell one reader's card from another's.
    EXPECT_NE(numbers[0], numbers[1]);

    // The first element spells out the pair type because it cannot be deduced from bare braces;
    // the second then takes the same type.
    for (const auto& [extra, message] :
         {std::pair<std::vector<std::string>, std::string>{{"--cards", "t9999"},
                                                           "--cards takes t5557, t5567 or t5577"},
          {{"--readers", "0", "--reader", "ip=127.0.0.1,machine=1,serial=1-1-1-1", "--cards",
            "t5577"},
           "--cards describes the generated readers"}}) {
        std::vector<std::string> refused{"site", "--bind",   "127.0.0.1", "--port",
                                         "0",    "--linger", "0"};
        refused.insert(refused.end(), extra.begin(), extra.end());
        // The case with an unknown type needs a generated reader, so that the type is the thing
        // that is wrong. The other case brings its own --readers 0, and having no generated
        // readers is the very reason its --cards is refused.
        if (extra.front() == "--cards") {
            refused.insert(refused.end(), {"--readers", "1"});
        }
        const Printed r = Call(refused);
        EXPECT_EQ(r.exitCode, 2) << Shown(refused);
        EXPECT_NE(r.err.find(message), std::string::npos) << Shown(refused) << ": " << r.err;
    }
}

// Ties the help text to the behaviour tested above, for example 000880e8 giving divider 32.
// Changing a line's syntax or a JSON key means changing the help and this list together.
TEST(SimSiteCard, HelpDocumentsCardsAndInputLines) {
    const Printed p = Call({"help", "site-reference"});
    EXPECT_EQ(p.exitCode, 0);
    for (const std::string_view part :
         {"card=t5557|t5567|t5577", "card-locked=N+N...", "card MACHINE put TYPE",
          "report MACHINE sectors TOTAL FIRST COUNT [HEX]", "area-update password|data",
          "does not end the site", "\"outcome\":OUTCOME", "\"read-setting\":SETTING",
          "{\"line\":3,", "000880e8 gives 32"}) {
        EXPECT_NE(p.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
