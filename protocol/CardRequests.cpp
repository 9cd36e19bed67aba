// The card panel's commands from the operator's texts.
#include "protocol/CardRequests.h"

#include <algorithm>

namespace t55::protocol {
namespace {

// What every card command of the panel carries: the machine number, the card number when the
// command is for one card only, and the card's password when the panel works with it.
CardRequest PanelRequest(const core::CardTarget& target) {
    CardRequest request;
    request.machine = MachineBytesOf(target.machine);
    request.cardNumber = target.cardNumber;
    request.password = target.password;
    return request;
}

// A refused request holds the failure and an empty outgoing part, so there is no datagram to send.
Request Refused(core::CheckFailure failure) {
    return Request{std::move(failure), {}};
}

Request To(const core::Addressing& addressing, std::vector<std::uint8_t> bytes) {
    return Request{std::nullopt, Outgoing{.address = core::DestinationAddress(addressing),
                                          .bytes = std::move(bytes),
                                          .port = kReaderPort}};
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
    const core::BlockChoiceValues values = core::BlockChoiceValuesOf(choice);
    CardRequest request;
    request.machine = MachineBytesOf(target.value.machine);
    request.usePassword = values.usePassword;
    request.password = values.password;
    request.page0Mask = values.blocks.page0;
    request.page1Mask = values.blocks.page1;
    return Request{std::nullopt, Outgoing{.address = target.value.destination,
                                          .bytes = EncodeSetReadBlocks(request, guard),
                                          .port = kReaderPort}};
}

Request ReadBlocksRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel) {
    auto checked = core::ReadReadBlocksCommand(addressing.machine, panel);
    if (checked.refused) {
        return Refused(std::move(*checked.refused));
    }
    return ReadBlocksRequest(addressing, checked.value);
}

Request ReadBlocksRequest(const core::Addressing& addressing,
                          const core::ReadBlocksValues& checked) {
    CardRequest request = PanelRequest(checked.target);
    request.page0Mask = checked.blocks.page0;
    request.page1Mask = checked.blocks.page1;
    return To(addressing, EncodeReadBlocks(request));
}

Request WriteBlocksRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                           const WriteGuard& guard) {
    auto checked = core::ReadWriteBlocksCommand(addressing.machine, panel);
    if (checked.refused) {
        return Refused(std::move(*checked.refused));
    }
    CardRequest request = PanelRequest(checked.value.target);
    request.page0Mask = checked.value.blocks.page0;
    request.blockData = std::move(checked.value.data);
    return To(addressing, EncodeWriteBlocks(request, guard));
}

Request WriteConfigRequest(const core::Addressing& addressing, const core::CardPanelTexts& panel,
                           const WriteGuard& guard) {
    auto checked = core::ReadWriteConfigCommand(addressing.machine, panel);
    if (checked.refused) {
        return Refused(std::move(*checked.refused));
    }
    return WriteConfigRequest(addressing, checked.value, guard);
}

Request WriteConfigRequest(const core::Addressing& addressing,
                           const core::WriteConfigValues& checked, const WriteGuard& guard) {
    CardRequest request = PanelRequest(checked.target);
    request.configuration = checked.configuration;
    request.initialPassword = checked.initialPassword;
    return To(addressing, EncodeWriteConfigBlock(request, guard));
}

Request ChangeCardPasswordRequest(const core::Addressing& addressing,
                                  const core::CardPanelTexts& panel, const WriteGuard& guard) {
    auto checked = core::ReadChangeCardPasswordCommand(addressing.machine, panel);
    if (checked.refused) {
        return Refused(std::move(*checked.refused));
    }
    CardRequest request = PanelRequest(checked.value.target);
    request.oldPassword = checked.value.oldPassword;
    request.newPassword = checked.value.newPassword;
    return To(addressing, EncodeChangeCardPassword(request, guard));
}

}  // namespace t55::protocol
