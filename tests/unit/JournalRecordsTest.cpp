// What the journal takes from a datagram before it reaches the database: which reports get an
// event, and their facts, checked against the dispatcher and the dissector.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "core/HexText.h"
#include "journal/Records.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "protocol/Dissect.h"
#include "tests/unit/GoldenBytes.h"

namespace t55::journal {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view spaced) {
    return *core::ParseHexPairs(testing::Compact(spaced));
}

// The event list is the console's own: exactly the codes it answers with cmdAck.
TEST(JournalAcknowledgedReports, AreTheCodesTheDispatcherAcknowledges) {
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        std::vector<std::uint8_t> datagram =
            Bytes("00 C0 A8 01 DA 01 00 05 00 04 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E");
        datagram[0] = static_cast<std::uint8_t>(code);
        datagram.resize(64, 0x21);
        protocol::ConsoleState state;
        const protocol::Dispatched dispatched =
            protocol::DispatchDatagram(datagram, state, protocol::DecodeInputs{});
        const bool acknowledged =
            std::any_of(dispatched.effects.begin(), dispatched.effects.end(), [](const auto& e) {
                const auto* send = std::get_if<protocol::SendEffect>(&e);
                return send != nullptr && !send->bytes.empty() && send->bytes[0] == 0x69;
            });
        EXPECT_EQ(IsAcknowledgedReport(static_cast<std::uint8_t>(code)), acknowledged);
        EXPECT_EQ(ReportFactsOf(datagram).has_value(), acknowledged);
    }
}

std::optional<std::string> FieldText(const protocol::Dissection& d, std::string_view key) {
    for (const auto& [name, value] : d.fields) {
        if (name == key) {
            return value.is_string() ? value.get<std::string>() : value.dump();
        }
    }
    return std::nullopt;
}

// Reader, machine, sequence, card and keys are what `t55ctl decode` prints for the same bytes.
TEST(JournalReportFacts, AreWhatDecodePrints) {
    struct Case {
        const char* name;
        const char* hex;
        const char* kind;
        std::optional<std::string> card;
        std::optional<std::string> keys;
    };
    const Case cases[] = {
        {"swipe", "D1 C0 A8 01 DA 01 00 05 00 9C 2E 5F 0B", "card-swipe", "0B5F2E9C", {}},
        {"old swipe",
         "C1 0A 00 00 07 34 12 FF FF 00 9C 2E 5F 0B",
         "card-swipe-old",
         "0B5F2E9C",
         {}},
        {"16-bit swipe", "D4 C0 A8 01 DA 01 00 06 00 01 02 03 04", "card-swipe-16", "04030201", {}},
        {"swipe cut before its card", "D1 C0 A8 01 DA 01 00 05 00 9C 2E", "card-swipe", {}, {}},
        {"keypad", "D2 C0 A8 01 DA 02 00 07 00 03 31 32 23", "keypad", {}, "12#"},
        {"old keypad", "C2 C0 A8 01 DA 02 00 08 00 01 41", "keypad-old", {}, "A"},
        {"keypad cut in its keys", "D2 C0 A8 01 DA 02 00 07 00 05 31 32", "keypad", {}, {}},
        {"card leave",
         "DF C0 A8 01 DA 03 00 09 00 00 05 9C 2E 5F 0B 77",
         "card-leave",
         "0B5F2E9C",
         {}},
        {"card leave of two bytes", "DF C0 A8 01 DA 03 00 09 00 00 02 9C 2E", "card-leave", {}, {}},
        {"old card leave",
         "CF C0 A8 01 DA 03 00 0A 00 00 04 01 02 03 04",
         "card-leave-old",
         "04030201",
         {}},
        {"card blocks",
         "D5 C0 A8 01 DA 04 00 0B 00 01 00 40 11 22 33 44 55 66 AA BB CC DD",
         "card-blocks",
         "112233445566",
         {}},
        {"clock", "F8 C0 A8 01 DA 05 00 0C 00 1A 01 04 14 05 06", "clock", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Bytes(c.hex);
        const auto facts = ReportFactsOf(bytes);
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->kind, c.kind);
        EXPECT_EQ(facts->card, c.card);
        EXPECT_EQ(facts->keys, c.keys);
        const protocol::Dissection d = protocol::Dissect(bytes, protocol::Direction::FromReader);
        EXPECT_EQ(facts->reader, FieldText(d, "reader"));
        EXPECT_EQ(std::to_string(facts->machine), FieldText(d, "machine"));
        EXPECT_EQ(std::to_string(facts->sequence), FieldText(d, "sequence"));
        EXPECT_EQ(facts->card, FieldText(d, "card"));
        EXPECT_EQ(facts->keys, FieldText(d, "keys"));
    }
}

TEST(JournalReportFacts, OnlyAHandledReceivedReportMakesAnEvent) {
    DatagramRecord record;
    record.bytes = Bytes("D1 C0 A8 01 DA 01 00 05 00 9C 2E 5F 0B");
    EXPECT_TRUE(MakesEvent(record));
    record.fate = Fate::Abandoned;
    EXPECT_FALSE(MakesEvent(record));
    record.fate = Fate::DroppedOwnEcho;
    EXPECT_FALSE(MakesEvent(record));
    record.fate = Fate::Sent;
    record.direction = Direction::Sent;
    EXPECT_FALSE(MakesEvent(record));
}

}  // namespace
}  // namespace t55::journal
