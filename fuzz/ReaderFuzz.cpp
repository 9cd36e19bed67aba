// Fuzz target: arbitrary datagrams to three virtual readers (a two-line display with a T5557 in
// password mode whose password block is locked, a four-line display with a T5577, and one with
// no card, an old model), their states and network settings kept across inputs; the GBK
// conversions on arbitrary bytes, and the same bytes read as a reader definition.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/CardCommands.h"
#include "protocol/GbkText.h"
#include "sim/ReaderCard.h"
#include "sim/ReaderDevice.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderNetParams.h"

namespace {

constexpr t55::protocol::WriteGuard kGuard{0x55, 0xAA, 0x5A, 0xA5};

struct Reader {
    t55::sim::VirtualReader reader;
    t55::sim::DeviceState state;
    std::optional<t55::sim::VirtualCard> placed;  // the card as placed, for what must not change
};

t55::sim::VirtualCard MakeCard(std::string_view type, const std::vector<t55::sim::CardItem>& items,
                               const std::array<std::uint8_t, 4>& serial) {
    const t55::sim::ParsedCard parsed = t55::sim::MakeCard(type, items, serial, "");
    if (!parsed.card) {
        std::abort();
    }
    return *parsed.card;
}

std::vector<Reader>& Readers() {
    static std::vector<Reader> readers = [] {
        std::vector<Reader> list(4);
        list[0].reader.address = {10, 55, 0, 7};
        list[0].reader.machineNo = 1;
        list[0].reader.serial = {0, 0, 0, 1};
        list[0].placed =
            MakeCard("t5557", {{"config", "000880F8"}, {"password", "5A3C9E71"}, {"locked", "7"}},
                     {0, 0, 0, 1});
        list[1].reader.address = {10, 55, 0, 8};
        list[1].reader.machineNo = 2;
        list[1].reader.serial = {0, 0, 0, 2};
        list[1].reader.display = t55::protocol::DisplayKind::FourLine;
        list[1].placed = MakeCard("t5577", {}, {0, 0, 0, 2});
        list[2].reader.address = {10, 55, 0, 9};
        list[2].reader.machineNo = 3;
        list[3].reader.model = t55::sim::ReaderModel::Old;
        list[3].reader.address = {10, 55, 0, 10};
        list[3].reader.machineNo = 4;
        list[3].reader.serial = {0, 0, 0, 4};
        for (Reader& r : list) {
            r.state.card = r.placed;
        }
        return list;
    }();
    return readers;
}

// Throws (and so aborts the run with the input kept) on a text that is no valid UTF-8.
void RequireUtf8(const std::string& text) {
    if (nlohmann::json(text).dump().empty()) {
        std::abort();
    }
}

void Require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// What a reader sends back must be what the console reads as the answer to that command.
void CheckAnswer(std::span<const std::uint8_t> datagram, const std::vector<std::uint8_t>& answer) {
    if (answer.empty()) {
        return;
    }
    namespace result = t55::protocol::cardResult;
    switch (datagram[0]) {
        case t55::protocol::kCmdSetReadBlocks:
            Require(answer.size() == 8 && answer[0] == datagram[0] && answer[7] == 0);
            return;
        case t55::protocol::kCmdReadBlocks:
            Require(answer.size() >= result::kSize && answer.size() <= result::kSize + 48 &&
                    answer.size() == result::kCardNumber + answer[result::kByteCount]);
            Require(answer[0] == datagram[0] && answer[result::kStatus] <= 4);
            return;
        case t55::protocol::kCmdWriteConfigBlock:
        case t55::protocol::kCmdWriteBlocks:
        case t55::protocol::kCmdChangeCardPassword:
            Require(answer.size() == result::kSize && answer[0] == datagram[0] &&
                    answer[result::kStatus] <= 4);
            return;
        default: Require(answer.size() == 16 && answer[0] == 0xF8); return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    // A fixed moment, so that every input replays the same way.
    const t55::sim::LocalSeconds now{std::chrono::seconds(1798000000)};
    for (Reader& r : Readers()) {
        const t55::sim::DeviceEvent event =
            t55::sim::ApplyDatagram(r.reader, kGuard, r.state, datagram, now);
        CheckAnswer(datagram, event.answer);
        // The network commands change settings only: never the serial or the model.
        const t55::sim::VirtualReader before = r.reader;
        const t55::sim::NetEvent net = t55::sim::ApplyNetParams(r.reader, kGuard, datagram);
        Require(r.reader.serial == before.serial && r.reader.model == before.model);
        Require(net.outcome == t55::sim::NetOutcome::Applied || r.reader == before);
        Require(net.command.has_value() == (net.outcome == t55::sim::NetOutcome::Applied ||
                                            net.outcome == t55::sim::NetOutcome::Ignored));
        Require(t55::sim::EncodeOwnReport(r.reader).size() ==
                (r.reader.model == t55::sim::ReaderModel::Old ? 19U : 39U));
        RequireUtf8(r.state.display.text);
        RequireUtf8(r.state.standby.powerOn);
        RequireUtf8(r.state.standby.standby);
        Require(r.state.sounds.size() <= t55::sim::kBuzzerLogSize);
        // A card stays in the field, and its type, page 1 and locked blocks never change.
        Require(r.state.card.has_value() == r.placed.has_value());
        if (r.placed) {
            Require(r.state.card->type == r.placed->type &&
                    r.state.card->page1 == r.placed->page1 &&
                    r.state.card->locked == r.placed->locked);
            for (std::size_t block = 0; block < t55::sim::kPage0Blocks; ++block) {
                if (t55::sim::HasBlock(r.placed->locked, block)) {
                    Require(r.state.card->page0[block] == r.placed->page0[block]);
                }
            }
        }
    }

    RequireUtf8(t55::protocol::FromGbk(datagram));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::size_t width : {std::size_t{0}, std::size_t{34}, std::size_t{72}}) {
        if (t55::protocol::FitText(text, width).size() != width) {
            std::abort();
        }
    }
    // Definitions (cards included) are refused with a reason, or give a reader.
    const t55::sim::ParsedReader parsed = t55::sim::ParseReaderDefinition(text);
    Require(parsed.reader.has_value() == parsed.error.empty());
    Require(!parsed.card || parsed.reader);
    return 0;
}
