// t55ctl's card commands, from the options to the card panel's texts and the request.
#include "tools/t55ctl/CardCommands.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/CardChecks.h"
#include "protocol/CardRequests.h"
#include "protocol/Requests.h"

namespace t55::ctl {
namespace {

using namespace t55::tools;
namespace startText = protocol::startText;

// A LIST of block numbers: decimal numbers from `first` to `last` joined by ",", repeats
// counting once; an empty text or no option at all ticks no box.
template <std::size_t N>
std::array<bool, N> BlockList(const ParsedArgs& parsed, std::string_view name, unsigned first,
                              std::string_view page) {
    std::array<bool, N> ticked{};
    const auto given = parsed.Option(name);
    if (!given || given->empty()) {
        return ticked;
    }
    const std::string_view text = *given;
    const unsigned last = first + static_cast<unsigned>(N) - 1;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const auto block = ParseDecimal(item, last);
        if (!block || *block < first) {
            throw UsageError{"--" + std::string(name) + " takes " + std::string(page) +
                             " block numbers from " + std::to_string(first) + " to " +
                             std::to_string(last) + " joined by \",\" (as in " +
                             std::to_string(first) + "," + std::to_string(last) +
                             "), or an empty text for none, not " + Quoted(text)};
        }
        ticked[*block - first] = true;
        if (comma == std::string_view::npos) {
            return ticked;
        }
        start = comma + 1;
    }
}

std::array<bool, 8> Page0(const ParsedArgs& parsed) {
    return BlockList<8>(parsed, "page0", 0, "page-0");
}
std::array<bool, 4> Page1(const ParsedArgs& parsed) {
    return BlockList<4>(parsed, "page1", 1, "page-1");
}

// The card panel with the given options: --card ticks the only-this-card box with that text,
// --password (for the commands that take it) the with-password box with its text; the other
// fields keep the window's start texts. A password field whose box stays unticked is never read,
// so neither is the settings file for it.
core::CardPanelTexts CardPanel(const ParsedArgs& parsed) {
    core::CardPanelTexts panel;
    panel.cardNumber = startText::kCardNumber;
    if (const auto card = parsed.Option("card")) {
        panel.onlyCard = true;
        panel.cardNumber = *card;
    }
    if (const auto password = parsed.Option("password")) {
        panel.withPassword = true;
        panel.password = *password;
    }
    panel.configuration = startText::kConfiguration;
    panel.data = startText::kBlockData;
    return panel;
}

// A card password option, else the card password fields' start text from the settings file.
std::string CardPasswordText(const ParsedArgs& parsed, std::string_view name, Keys& keys) {
    const auto given = parsed.Option(name);
    return given ? *given : keys.CardPassword();
}

}  // namespace

// The block-selection dialog's button: its texts first, so that a LIST that is off is a usage
// error before the settings file is read.
protocol::Request SetReadBlocks(const ParsedArgs& parsed, const core::Addressing& addressing,
                                Keys& keys) {
    core::BlockChoiceTexts choice;
    choice.usePassword = parsed.Flag("use-password");
    choice.page0 = Page0(parsed);
    choice.page1 = Page1(parsed);
    const protocol::WriteGuard guard = keys.Guard();
    choice.password = CardPasswordText(parsed, "password", keys);
    return protocol::SetReadBlocksRequest(addressing, choice, guard);
}

protocol::Request ReadBlocks(const ParsedArgs& parsed, const core::Addressing& addressing, Keys&) {
    core::CardPanelTexts panel = CardPanel(parsed);
    panel.page0 = Page0(parsed);
    panel.page1 = Page1(parsed);
    return protocol::ReadBlocksRequest(addressing, panel);
}

protocol::Request WriteBlocks(const ParsedArgs& parsed, const core::Addressing& addressing,
                              Keys& keys) {
    core::CardPanelTexts panel = CardPanel(parsed);
    panel.page0 = Page0(parsed);
    panel.page0[0] = false;  // the write button unticks block 0 before its checks
    panel.data = Text(parsed, "data", startText::kBlockData);
    const protocol::WriteGuard guard = keys.Guard();
    return protocol::WriteBlocksRequest(addressing, panel, guard);
}

protocol::Request WriteConfig(const ParsedArgs& parsed, const core::Addressing& addressing,
                              Keys& keys) {
    core::CardPanelTexts panel = CardPanel(parsed);
    panel.configuration = Text(parsed, "config", startText::kConfiguration);
    if (const auto initial = parsed.Option("initial-password")) {
        panel.withInitialPassword = true;
        panel.initialPassword = *initial;
    }
    const protocol::WriteGuard guard = keys.Guard();
    return protocol::WriteConfigRequest(addressing, panel, guard);
}

protocol::Request ChangeCardPassword(const ParsedArgs& parsed, const core::Addressing& addressing,
                                     Keys& keys) {
    core::CardPanelTexts panel = CardPanel(parsed);
    const protocol::WriteGuard guard = keys.Guard();
    panel.oldPassword = CardPasswordText(parsed, "old", keys);
    panel.newPassword = CardPasswordText(parsed, "new", keys);
    return protocol::ChangeCardPasswordRequest(addressing, panel, guard);
}

}  // namespace t55::ctl
