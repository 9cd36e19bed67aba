// The OK checks of the network-parameter dialogs.
#include "core/NetDialogChecks.h"

namespace t55::core {
namespace {

constexpr std::int64_t kOctetLimit = 255;
constexpr std::int64_t kSixteenBitLimit = 65535;

// The boxes from `first` on, named prefix + number, limit 255 each, in order.
template <std::size_t N>
CheckResult CheckOctets(std::string_view prefix, int first, const std::array<std::string, N>& boxes,
                        const NumberFieldMessages& messages = kOctetMessages) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::string field = std::string(prefix) + std::to_string(first + static_cast<int>(i));
        if (auto failure = CheckNumberField(field, boxes[i], kOctetLimit, messages)) {
            return failure;
        }
    }
    return std::nullopt;
}

CheckResult CheckMacs(std::string_view prefix, int first, const std::array<std::string, 6>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::string field = std::string(prefix) + std::to_string(first + static_cast<int>(i));
        if (auto failure = CheckHexNumberField(field, boxes[i], kMacMessages)) {
            return failure;
        }
    }
    return std::nullopt;
}

// A reader's own address must start with 1 to 223 (its first box has passed its number check).
bool FirstOctetFits(std::string_view box) {
    const auto value = IntegerTextValue(box);
    return value && *value >= 1 && *value <= 223;
}

CheckResult FirstOctetFailure(std::string_view field) {
    return CheckFailure{std::string(kFirstOctetMessage), std::string(field),
                        FieldAction::SelectAll};
}

CheckResult CheckRangeBox(std::string_view field, std::string_view text,
                          std::string_view emptyMessage) {
    const std::string_view trimmed = TrimBlanks(text);
    const auto failure = [&](std::string_view message) {
        return CheckFailure{std::string(message), std::string(field), FieldAction::SelectAll};
    };
    if (trimmed.empty()) {
        return failure(emptyMessage);
    }
    const auto value = IntegerTextValue(trimmed);
    if (!value) {
        return failure(kRangeNotNumberMessage);
    }
    if (*value > kSixteenBitLimit) {
        return failure(kRangeAboveLimitMessage);
    }
    return std::nullopt;
}

}  // namespace

CheckResult CheckReaderNetDialog(const ReaderNetTexts& t) {
    if (auto failure = CheckNumberField("Edit1", t.machine, kSixteenBitLimit, kMachineNoMessages)) {
        return failure;
    }
    if (auto failure = CheckNumberField("Edit2", t.port, kSixteenBitLimit, kPortMessages)) {
        return failure;
    }
    if (auto failure = CheckOctets("EditIp", 1, t.ip)) {
        return failure;
    }
    if (t.hostMacLocked) {
        if (auto failure = CheckMacs("EditMac", 1, t.hostMac)) {
            return failure;
        }
    }
    if (t.gatewayMacLocked) {
        if (auto failure = CheckMacs("EditMac", 7, t.gatewayMac)) {
            return failure;
        }
    }
    bool broadcast = true;
    for (std::size_t i = 0; i < 4; ++i) {
        broadcast = broadcast && TrimBlanks(t.ip[i]) == "255";
    }
    if (!broadcast && !FirstOctetFits(t.ip[0])) {
        return FirstOctetFailure("EditIp1");
    }
    return std::nullopt;
}

CheckResult CheckGatewayLookup(const std::array<std::string, 4>& gateway) {
    return CheckOctets("EditIp", 13, gateway, kGatewayLookupMessages);
}

CheckResult CheckOldReaderNetDialog(const OldReaderNetTexts& t) {
    if (auto failure = CheckNumberField("Edit1", t.machine, kSixteenBitLimit, kMachineNoMessages)) {
        return failure;
    }
    if (auto failure = CheckOctets("Edit", 2, t.ip)) {
        return failure;
    }
    if (!FirstOctetFits(t.ip[0])) {
        return FirstOctetFailure("Edit2");
    }
    return std::nullopt;
}

CheckResult CheckTargetHostDialog(TargetHostDialog dialog, const TargetHostTexts& t) {
    if (t.range) {
        if (auto failure = CheckRangeBox("Edit1", t.first, kFirstMachineEmptyMessage)) {
            return failure;
        }
        if (auto failure = CheckRangeBox("Edit2", t.last, kLastMachineEmptyMessage)) {
            return failure;
        }
    }
    const bool crossGateway = dialog == TargetHostDialog::CrossGateway;
    if (auto failure = CheckOctets("Edit", crossGateway ? 9 : 10, t.host)) {
        return failure;
    }
    if (crossGateway && t.macLocked) {
        return CheckMacs("Edit", 3, t.mac);
    }
    return std::nullopt;
}

}  // namespace t55::core
