// The card commands and their results.
#include "protocol/CardCommands.h"

#include <algorithm>

#include "core/CardChecks.h"
#include "core/HexText.h"
#include "protocol/LittleEndian.h"

namespace t55::protocol {
namespace {

// Writes the fields of a card command one after the other.
class Writer {
public:
    // Code and machine number fill offsets 0 to 2, so the first field an encoder adds lands at
    // offset 3, the options or flag byte.
    Writer(CommandCode code, MachineBytes machine) {
        bytes_ = {ToByte(code), machine[0], machine[1]};
    }
    Writer& Byte(std::uint8_t value) {
        bytes_.push_back(value);
        return *this;
    }
    Writer& Field(std::span<const std::uint8_t> field) {
        bytes_.insert(bytes_.end(), field.begin(), field.end());
        return *this;
    }
    // Appends the field only when the optional holds a value. An absent field takes no bytes, so
    // the fields after it move up. The reader can tell the layout only from the options byte, so
    // each field written this way needs its bit set by Options.
    template <class Optional>
    Writer& IfPresent(const Optional& field) {
        if (field) {
            Field(*field);
        }
        return *this;
    }
    // Moves the bytes out instead of copying them, so this must be the last call of the chain.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Builds the options byte from the fields that are set. The two switches name the fields the
// calling encoder really sends: a password that is set in the request but not carried by the
// command must not be announced. A card number and a password together give 0x01 | 0x02 = 0x03.
std::uint8_t Options(const CardRequest& request, bool withPassword, bool withInitial) {
    std::uint8_t options = 0;
    if (request.cardNumber) {
        options |= kCardOptCardNumber;
    }
    if (withPassword && request.password) {
        options |= kCardOptPassword;
    }
    if (withInitial && request.initialPassword) {
        options |= kCardOptInitialPassword;
    }
    return options;
}

constexpr std::string_view kCardGoneOrWrongPassword = "卡不在感应区或密码错！！！";
constexpr std::string_view kNeedsPasswordToWrite = "此卡写卡时需要密码，请重新操作！";
constexpr std::string_view kReadBackDiffers = "写入数据与读出数据不一致，密码块可能已被锁定！";
constexpr std::string_view kPasswordFunctionOff = "此卡未启动密码功能！";

}  // namespace

// The one encoder here with a fixed layout. The password field is always written, as zeros when
// unset, so the page masks stay at offsets 8 and 9 and the guard at 10. The flag follows
// usePassword alone, not whether a password is present.
std::vector<std::uint8_t> EncodeSetReadBlocks(const CardRequest& request, const WriteGuard& guard) {
    return Writer(CommandCode::SetReadBlocks, request.machine)
        .Byte(request.usePassword ? kReadWithPassword : 0x00)
        .Field(request.password.value_or(CardPassword{}))
        .Byte(request.page0Mask)
        .Byte(static_cast<std::uint8_t>(request.page1Mask & 0x1EU))
        .Field(guard)
        .Take();
}

// Only the configuration and the guard are always present. With a password and an initial password
// but no card number, the password lies at offset 4, the configuration at 8, the initial password
// at 12 and the guard at 16, 20 bytes in all.
std::vector<std::uint8_t> EncodeWriteConfigBlock(const CardRequest& request,
                                                 const WriteGuard& guard) {
    return Writer(CommandCode::WriteConfigBlock, request.machine)
        .Byte(Options(request, true, true))
        .IfPresent(request.cardNumber)
        .IfPresent(request.password)
        .Field(request.configuration)
        .IfPresent(request.initialPassword)
        .Field(guard)
        .Take();
}

std::vector<std::uint8_t> EncodeReadBlocks(const CardRequest& request) {
    // The initial password is left out of the options even when the request holds one, because
    // this command has no field for it.
    return Writer(CommandCode::ReadBlocks, request.machine)
        .Byte(Options(request, true, false))
        .IfPresent(request.cardNumber)
        .IfPresent(request.password)
        .Byte(request.page0Mask)
        .Byte(static_cast<std::uint8_t>(request.page1Mask & 0x1EU))
        .Take();
}

std::vector<std::uint8_t> EncodeWriteBlocks(const CardRequest& request, const WriteGuard& guard) {
    // The cut mask, not the requested one, decides both the mask byte and the data length. For a
    // request of 0x03 block 0 falls away, the mask is 0x02 and 4 data bytes follow, taken from the
    // start of blockData. A caller therefore must not put bytes for dropped blocks into blockData.
    const std::uint8_t mask = core::WritableBlocks(request.page0Mask, request.password.has_value());
    std::vector<std::uint8_t> data(kBlockSize * core::BlockCount(mask), 0);
    // The smaller size bounds the copy both ways: with 12 bytes to send and 5 given, 5 are copied
    // and 7 stay zero; with 20 given, the last 8 are ignored.
    std::copy_n(request.blockData.begin(), std::min(data.size(), request.blockData.size()),
                data.begin());
    return Writer(CommandCode::WriteBlocks, request.machine)
        .Byte(Options(request, true, false))
        .IfPresent(request.cardNumber)
        .IfPresent(request.password)
        .Byte(mask)
        .Byte(0x00)
        .Field(data)
        .Field(guard)
        .Take();
}

std::vector<std::uint8_t> EncodeChangeCardPassword(const CardRequest& request,
                                                   const WriteGuard& guard) {
    // Both password bits stay off, since the old and new passwords are sent unconditionally and
    // need no announcement. Without a card number they lie at offsets 4 and 8, with one at 10 and
    // 14.
    return Writer(CommandCode::ChangeCardPassword, request.machine)
        .Byte(Options(request, false, false))
        .IfPresent(request.cardNumber)
        .Field(request.oldPassword)
        .Field(request.newPassword)
        .Field(guard)
        .Take();
}

// Looks the pair of code and status up in a table. The returned message is a view of a string
// literal, so it stays valid after the call.
CardResultPresentation PresentCardResult(std::uint8_t code, std::uint8_t status) {
    struct Row {
        ReportCode code;
        std::uint8_t status;
        CardResultPresentation shown;
    };
    // Each pair of code and status occurs once, so the order of the rows does not matter. In these
    // rows statuses 0 and 2 show the report line, 1 and 3 only a message. A successful block read
    // has an empty message, because its line already carries the data.
    static constexpr Row kRows[] = {
        {ReportCode::WriteConfigResult, 0, {true, "写配值块成功！"}},
        {ReportCode::WriteConfigResult,
         2,
         {true, "此卡未启动密码功能，写卡时无需密码，请重新操作！"}},
        {ReportCode::WriteConfigResult, 3, {false, kNeedsPasswordToWrite}},
        {ReportCode::ReadBlocksResult, 0, {true, {}}},
        {ReportCode::ReadBlocksResult,
         2,
         {true, "此卡未启动密码功能，读卡时无需密码，请重新操作！"}},
        {ReportCode::ReadBlocksResult, 3, {false, "此卡读卡时需要密码，请重新操作！"}},
        {ReportCode::WriteBlocksResult, 0, {true, "写卡成功！"}},
        {ReportCode::WriteBlocksResult, 1, {false, kReadBackDiffers}},
        {ReportCode::WriteBlocksResult, 2, {true, kPasswordFunctionOff}},
        {ReportCode::WriteBlocksResult, 3, {false, kNeedsPasswordToWrite}},
        {ReportCode::ChangePasswordResult, 0, {true, "修改密码成功！"}},
        {ReportCode::ChangePasswordResult, 1, {false, kReadBackDiffers}},
        {ReportCode::ChangePasswordResult, 2, {true, kPasswordFunctionOff}},
        {ReportCode::ChangePasswordResult, 3, {false, kNeedsPasswordToWrite}},
    };
    for (const Row& row : kRows) {
        if (ToByte(row.code) == code && row.status == status) {
            return row.shown;
        }
    }
    // Reached for every pair without a row, for example status 1 of WriteConfigResult or
    // ReadBlocksResult, and for codes that are no card result.
    return {false, kCardGoneOrWrongPassword};
}

std::string CardResultLine(const ReceiveBuffer& buffer) {
    std::string line = "接收：读卡器IP地址[" + ReplyAddress(buffer, cardResult::kReaderAddress) +
                       "],机号[" + std::to_string(buffer.U16(cardResult::kMachineNo)) +
                       "],卡无线转输分频比[" + std::to_string(buffer.Byte(cardResult::kDivider)) +
                       "],卡号[" +
                       core::BytesToHex(buffer.Bytes(cardResult::kCardNumber, kCardNumberSize),
                                        core::HexCase::Upper);
    // The data part is added only for a successful block read; for the other results the line
    // closes after the card number.
    if (buffer.Byte(0) == ToByte(ReportCode::ReadBlocksResult) &&
        buffer.Byte(cardResult::kStatus) == 0) {
        // The count in the report includes the 6 card number bytes: 14 means 8 data bytes, two
        // blocks. A count of 6 or less gives no data; subtracting without the test would wrap the
        // unsigned value to a huge length.
        const std::size_t count = buffer.Byte(cardResult::kByteCount);
        const std::size_t data = count > kCardNumberSize ? count - kCardNumberSize : 0;
        line += "],卡数据[" +
                core::BytesToHex(buffer.Bytes(cardResult::kData, data), core::HexCase::Upper);
    }
    line += "]";
    return line;
}

// Turns one result into at most two effects, the line before the message. A successful block read
// gives the line alone, status 3 of a listed code the message alone.
void DecodeCardResult(const ReceiveBuffer& buffer, Effects& out) {
    const CardResultPresentation shown =
        PresentCardResult(buffer.Byte(0), buffer.Byte(cardResult::kStatus));
    if (shown.showsLine) {
        out.emplace_back(ReportEffect{CardResultLine(buffer)});
    }
    if (!shown.message.empty()) {
        out.emplace_back(MessageEffect{std::string(shown.message)});
    }
}

void DecodeSetReadBlocksResult(const ReceiveBuffer& buffer, Effects& out) {
    // Any other status adds no effect, so a failed setting is not shown from here.
    if (buffer.Byte(setReadBlocksResult::kStatus) == 0) {
        out.emplace_back(StatusEffect{std::string(kSetDoneText)});
    }
}

// Takes no buffer because no status is looked at: the arrival of the report is itself the success.
void DecodeSetConfirm(Effects& out) {
    out.emplace_back(StatusEffect{std::string(kSetDoneText)});
}

}  // namespace t55::protocol
