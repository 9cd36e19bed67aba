// The card panel's commands from the operator's texts.
#include "protocol/CardRequests.h"

#include <algorithm>

namespace t55::protocol {
namespace {

template <std::size_t N>
std::array<std::uint8_t, N> Bytes(std::string_view text) {
    const auto bytes = core::HexPairsToBytes(text, N);
    std::array<std::uint8_t, N> out{};
    std::copy_n(bytes.begin(), N, out.begin());
    return out;
}

// What every card command of the panel carries: the machine number, the card number when the
// command is for one card only, and the card's password when the panel works with it.
CardRequest PanelRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                         bool takesPassword) {
    CardRequest request;
    request.machine = MachineBytesOf(core::MachineNumberOf(addressing.machine));
    if (panel.onlyCard) {
        request.cardNumber = Bytes<kCardNumberSize>(panel.cardNumber);
    }
    if (takesPassword && panel.withPassword) {
        request.password = Bytes<kCardPasswordSize>(panel.password);
    }
    return request;
}

Request Refused(core::CheckFailure failure) {
    return Request{std::move(failure), {}};
}

Request To(const core::Addressing& addressing, std::vector<std::uint8_t> bytes) {
    return Request{std::nullopt, Outgoing{core::DestinationAddress(addressing), std::move(bytes)}};
}

}  // namespace

Request SetReadBlocksRequest(const core::Addressing& addressing,
                             const core::BlockChoiceTexts& choice, const WriteGuard& guard) {
    if (auto failure = core::CheckBlockChoice(choice)) {
        return Refused(std::move(*failure));
    }
    const auto target = core::ReadReaderCommand(addressing);
    if (target.refused) {
        return Refused(*target.refused);
    }
    CardRequest request;
    request.machine = MachineBytesOf(target.value.machine);
    request.usePassword = choice.usePassword;
    request.password = Bytes<kCardPasswordSize>(choice.password);
    request.page0Mask = core::Page0Mask(choice.page0);
    request.page1Mask = core::Page1Mask(choice.page1);
    return Request{std::nullopt,
                   Outgoing{target.value.destination, EncodeSetReadBlocks(request, guard)}};
}

Request ReadBlocksRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel) {
    if (auto failure = core::CheckReadBlocksCommand(addressing.machine, panel)) {
        return Refused(std::move(*failure));
    }
    CardRequest request = PanelRequest(addressing, panel, true);
    request.page0Mask = core::Page0Mask(panel.page0);
    request.page1Mask = core::Page1Mask(panel.page1);
    return To(addressing, EncodeReadBlocks(request));
}

Request WriteBlocksRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                           const WriteGuard& guard) {
    if (auto failure = core::CheckWriteBlocksCommand(addressing.machine, panel)) {
        return Refused(std::move(*failure));
    }
    CardRequest request = PanelRequest(addressing, panel, true);
    request.page0Mask = core::WritableBlocks(core::Page0Mask(panel.page0), panel.withPassword);
    request.blockData =
        core::HexPairsToBytes(panel.data, core::kBlockBytes * core::BlockCount(request.page0Mask));
    return To(addressing, EncodeWriteBlocks(request, guard));
}

Request WriteConfigRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                           const WriteGuard& guard) {
    if (auto failure = core::CheckWriteConfigCommand(addressing.machine, panel)) {
        return Refused(std::move(*failure));
    }
    CardRequest request = PanelRequest(addressing, panel, true);
    request.configuration = Bytes<kBlockSize>(panel.configuration);
    if (panel.withInitialPassword) {
        request.initialPassword = Bytes<kCardPasswordSize>(panel.initialPassword);
    }
    return To(addressing, EncodeWriteConfigBlock(request, guard));
}

Request ChangeCardPasswordRequest(const core::Addressing& addressing,
                                  const core::CardPanelTexts& panel, const WriteGuard& guard) {
    if (auto failure = core::CheckChangeCardPasswordCommand(addressing.machine, panel)) {
        return Refused(std::move(*failure));
    }
    CardRequest request = PanelRequest(addressing, panel, false);
    request.oldPassword = Bytes<kCardPasswordSize>(panel.oldPassword);
    request.newPassword = Bytes<kCardPasswordSize>(panel.newPassword);
    return To(addressing, EncodeChangeCardPassword(request, guard));
}

}  // namespace t55::protocol
