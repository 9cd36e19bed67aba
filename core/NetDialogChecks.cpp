// The OK checks of the network-parameter dialogs.
#include "core/NetDialogChecks.h"

#include <initializer_list>
#include <span>

namespace t55::core {
namespace {

// Judges the texts of the network dialogs box by box and gives the first failure, or nullopt when
// every check passes. Each public check runs its steps in a fixed order and returns at the first
// failure, so the order decides which message comes out when several boxes are wrong. The helpers
// turn a run of boxes into a field and a box index within it. The first-octet rule comes after the
// address checks because it relies on those boxes having passed as numbers.
constexpr std::int64_t kOctetLimit = 255;
constexpr std::int64_t kSixteenBitLimit = 65535;

// The four boxes of an address, limit 255 each, in order.
CheckResult CheckOctets(Field field, std::span<const std::string, 4> boxes,
                        const NumberFieldMessages& messages = kOctetMessages) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (auto failure = CheckNumberField({field, i}, boxes[i], kOctetLimit, messages)) {
            return failure;
        }
    }
    return std::nullopt;
}

// Goes through the six boxes in order; the index i in the failure tells which of them is wrong.
CheckResult CheckMacs(Field field, const std::array<std::string, 6>& boxes) {
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        if (auto failure = CheckHexNumberField({field, i}, boxes[i], kMacMessages)) {
            return failure;
        }
    }
    return std::nullopt;
}

// A reader's own address must start with 1 to 223 (its first box has passed its number check).
bool FirstOctetFits(std::string_view box) {
    // A text that yields no integer counts as not fitting, and the value is read only once it is
    // known to exist.
    const auto value = IntegerTextValue(box);
    return value && *value >= 1 && *value <= 223;
}

CheckResult FirstOctetFailure() {
    return CheckFailure{std::string(kFirstOctetMessage), FieldBox{Field::ReaderAddress, 0},
                        FieldAction::SelectAll};
}

// Blanks alone count as empty, because the tests see the trimmed text. Their order picks the
// message: empty, then not a number, then above 65535.
CheckResult CheckRangeBox(Field field, std::string_view text, std::string_view emptyMessage) {
    const std::string_view trimmed = TrimBlanks(text);
    const auto failure = [&](std::string_view message) {
        return CheckFailure{std::string(message), field, FieldAction::SelectAll};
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

// The addresses of a settings dialog, four boxes each, in the order of its boxes.
CheckResult CheckAddresses(std::span<const std::string> boxes,
                           std::initializer_list<Field> fields) {
    // Index of the current field's first box: the third field listed starts at box 8.
    std::size_t first = 0;
    for (const Field field : fields) {
        // CheckOctets takes a span of exactly four, so boxes must hold at least four texts for
        // each field listed.
        if (auto failure = CheckOctets(field, boxes.subspan(first).first<4>())) {
            return failure;
        }
        first += 4;
    }
    return std::nullopt;
}

std::uint8_t Low8(std::string_view text) {
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(ValueOfIntegerText(text)) & 0xFFU);
}

// Four octet boxes from `first` on.
Ipv4Address OctetsOf(std::span<const std::string> boxes, std::size_t first) {
    return Ipv4Address(Low8(boxes[first]), Low8(boxes[first + 1]), Low8(boxes[first + 2]),
                       Low8(boxes[first + 3]));
}

MacAddress MacOf(bool locked, const std::array<std::string, 6>& boxes) {
    if (!locked) {
        return kAutomaticMac;
    }
    MacAddress mac{};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        mac[i] = static_cast<std::uint8_t>(ValueOfHexText(boxes[i]) & 0xFFU);
    }
    return mac;
}

template <typename T, typename Check, typename Read>
Checked<T> CheckThenRead(const Check& check, const Read& read) {
    if (auto failure = check()) {
        return {std::move(failure), {}};
    }
    return {std::nullopt, read()};
}

}  // namespace

CheckResult CheckReaderNetDialog(const ReaderNetTexts& t) {
    if (auto failure = CheckNumberField(Field::MachineNumber, t.machine, kSixteenBitLimit,
                                        kMachineNoMessages)) {
        return failure;
    }
    if (auto failure =
            CheckNumberField(Field::ReaderPort, t.port, kSixteenBitLimit, kPortMessages)) {
        return failure;
    }
    // The order of this list must match the layout of t.ip, or a failure would name the wrong
    // field.
    if (auto failure = CheckAddresses(
            t.ip, {Field::ReaderAddress, Field::SubnetMask, Field::TargetHost, Field::Gateway})) {
        return failure;
    }
    // MAC boxes that are not locked are skipped, so whatever they hold cannot refuse the dialog.
    if (t.hostMacLocked) {
        if (auto failure = CheckMacs(Field::HostMac, t.hostMac)) {
            return failure;
        }
    }
    if (t.gatewayMacLocked) {
        if (auto failure = CheckMacs(Field::GatewayMac, t.gatewayMac)) {
            return failure;
        }
    }
    bool broadcast = true;
    for (std::size_t i = 0; i < 4; ++i) {
        broadcast = broadcast && TrimBlanks(t.ip[i]) == "255";
    }
    if (!broadcast && !FirstOctetFits(t.ip[0])) {
        return FirstOctetFailure();
    }
    return std::nullopt;
}

CheckResult CheckGatewayLookup(const std::array<std::string, 4>& gateway) {
    return CheckOctets(Field::Gateway, gateway, kGatewayLookupMessages);
}

CheckResult CheckOldReaderNetDialog(const OldReaderNetTexts& t) {
    if (auto failure = CheckNumberField(Field::MachineNumber, t.machine, kSixteenBitLimit,
                                        kMachineNoMessages)) {
        return failure;
    }
    if (auto failure =
            CheckAddresses(t.ip, {Field::ReaderAddress, Field::SubnetMask, Field::TargetHost})) {
        return failure;
    }
    if (!FirstOctetFits(t.ip[0])) {
        return FirstOctetFailure();
    }
    return std::nullopt;
}

CheckResult CheckTargetHostDialog(TargetHostDialog dialog, const TargetHostTexts& t) {
    // Without a range, the texts of first and last are not looked at.
    if (t.range) {
        if (auto failure =
                CheckRangeBox(Field::FirstMachineNumber, t.first, kFirstMachineEmptyMessage)) {
            return failure;
        }
        if (auto failure =
                CheckRangeBox(Field::LastMachineNumber, t.last, kLastMachineEmptyMessage)) {
            return failure;
        }
    }
    if (auto failure = CheckOctets(Field::TargetHost, t.host)) {
        return failure;
    }
    // For the old model macLocked has no effect, and the MAC boxes are not read.
    if (dialog == TargetHostDialog::CrossGateway && t.macLocked) {
        return CheckMacs(Field::HostMac, t.mac);
    }
    return std::nullopt;
}

ReaderNetValues ReaderNetValuesOf(const ReaderNetTexts& t) {
    ReaderNetValues v;
    v.reader = OctetsOf(t.ip, 0);
    v.mask = OctetsOf(t.ip, 4);
    v.host = OctetsOf(t.ip, 8);
    v.hostMac = MacOf(t.hostMacLocked, t.hostMac);
    v.gateway = OctetsOf(t.ip, 12);
    v.gatewayMac = MacOf(t.gatewayMacLocked, t.gatewayMac);
    v.machine = MachineNumberOf(t.machine);
    v.port = MachineNumberOf(t.port);
    return v;
}

Checked<ReaderNetValues> ReadReaderNetDialog(const ReaderNetTexts& texts) {
    return CheckThenRead<ReaderNetValues>([&] { return CheckReaderNetDialog(texts); },
                                          [&] { return ReaderNetValuesOf(texts); });
}

OldReaderNetValues OldReaderNetValuesOf(const OldReaderNetTexts& t) {
    OldReaderNetValues v;
    v.reader = OctetsOf(t.ip, 0);
    v.mask = OctetsOf(t.ip, 4);
    v.host = OctetsOf(t.ip, 8);
    v.machine = MachineNumberOf(t.machine);
    return v;
}

Checked<OldReaderNetValues> ReadOldReaderNetDialog(const OldReaderNetTexts& texts) {
    return CheckThenRead<OldReaderNetValues>([&] { return CheckOldReaderNetDialog(texts); },
                                             [&] { return OldReaderNetValuesOf(texts); });
}

TargetHostValues TargetHostValuesOf(TargetHostDialog dialog, const TargetHostTexts& t) {
    TargetHostValues v;
    if (t.range) {
        v.first = MachineNumberOf(TrimBlanks(t.first));
        v.last = MachineNumberOf(TrimBlanks(t.last));
    }
    v.host = OctetsOf(t.host, 0);
    v.macLocked = dialog == TargetHostDialog::CrossGateway && t.macLocked;
    v.mac = MacOf(v.macLocked, t.mac);
    return v;
}

Checked<Ipv4Address> ReadGatewayLookup(const std::array<std::string, 4>& gateway) {
    return CheckThenRead<Ipv4Address>([&] { return CheckGatewayLookup(gateway); },
                                      [&] { return OctetsOf(gateway, 0); });
}

Checked<TargetHostValues> ReadTargetHostDialog(TargetHostDialog dialog,
                                               const TargetHostTexts& texts) {
    return CheckThenRead<TargetHostValues>([&] { return CheckTargetHostDialog(dialog, texts); },
                                           [&] { return TargetHostValuesOf(dialog, texts); });
}

}  // namespace t55::core
