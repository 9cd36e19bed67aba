// Card data reports: sector data, area read and update results, block data.
#include "protocol/CardData.h"

#include <algorithm>
#include <bit>
#include <span>

#include "core/HexText.h"
#include "core/Validation.h"
#include "protocol/CardReports.h"
#include "protocol/Conventions.h"
#include "protocol/Peripherals.h"

namespace t55::protocol {
namespace {

constexpr std::uint8_t kReplySound = 1;  // two short beeps

// Keeps the bytes in report order, unlike Card32Text, which turns them round.
std::string Hex(std::span<const std::uint8_t> bytes) {
    return core::BytesToHex(bytes, core::HexCase::Upper);
}

// A 32-bit card number, low byte first in the report, shown most significant byte first.
std::string Card32Text(const ReceiveBuffer& buffer, std::size_t offset) {
    // The bytes 78 56 34 12 become "12345678".
    return HighByteFirstHex(buffer.Bytes(offset, 4));
}

// The code is shown in decimal: a result byte of 0x10 reads as 16.
std::string ErrorCodeText(std::uint8_t result) {
    return "错误代码：" + std::to_string(result);
}

// The two-line text reply, or nullopt when the machine-number field holds no integer and none
// can be built.
std::optional<SendEffect> ResultReply(const std::string& address, const DecodeInputs& inputs,
                                      std::string_view text) {
    // The machine number comes from the console's inputs, not from the report. Both callers treat
    // nullopt as a reason to stop before they add any effect.
    const auto machine = core::IntegerTextValue(inputs.machineText);
    if (!machine) {
        return std::nullopt;
    }
    return SendEffect{address, inputs.udpPort,
                      EncodeShowText2(core::TwoByteValue(*machine), kReplySound, text)};
}

}  // namespace

// The result is tested before the kind, so the kind matters only for a success. No kind means an
// area read. Any kind other than kPasswordChanged gets the text for written data, so
// DecodeCardAreaUpdate filters out unknown kinds before it calls this.
std::string ShowResultText(std::optional<std::uint8_t> kind, std::uint8_t result) {
    if (result == kAreaSuccess) {
        if (!kind) {
            return "读卡成功！";
        }
        return *kind == areaUpdate::kPasswordChanged ? "卡密码修改成功！" : "写数据成功！";
    }
    if (result == kAreaWrongOldPassword) {
        return "旧密码不正确！";
    }
    return ErrorCodeText(result);
}

// Handles one fragment of a card's sectors. The fragments are gathered in state.cardBuffer, which
// lives on between calls: the serial number at its start, the sectors from kBufferStart. Every
// fragment adds a report line, but the card and data effects come only with the one that reaches
// the total. Nothing is sent back to the reader.
void DecodeSectorData(const ReceiveBuffer& buffer, ConsoleState& state, Effects& out) {
    const ReportHeader h = ReadReportHeader(buffer);
    const std::size_t total = buffer.Byte(sectorData::kTotal);
    const std::size_t first = buffer.Byte(sectorData::kFirst);
    const std::size_t count = buffer.Byte(sectorData::kCount);
    out.emplace_back(ReportEffect{"接收：" + ReportHeaderText(h) + "],总接收扇区数[" +
                                  std::to_string(total) + "]"});
    CardBuffer& card = state.cardBuffer;
    // The serial is stored anew with every fragment, so the buffer begins with that of the latest
    // report.
    const auto serial = buffer.Bytes(sectorData::kSerial, 4);
    std::copy(serial.begin(), serial.end(), card.begin());
    // Clipped: sectors past SectorBuffer, and sectors whose data would run past the receive
    // buffer, are left out; the rest of the fragment is taken as it is.
    for (std::size_t i = 0; i < count; ++i) {
        // The source follows the position in this fragment, the target the sector number on the
        // card. With first = 4, the second entry (i = 1) is read from the fragment's second slot
        // and stored as sector 5.
        const std::size_t sector = first + i;
        const std::size_t from = sectorData::kData + i * sectorData::kSectorSize;
        if (sector >= sectorData::kSectors ||
            from + sectorData::kSectorSize > ReceiveBuffer::kSize) {
            // Stopping is enough: sector and offset both grow with i, so once one is out of range
            // every later entry is too.
            break;
        }
        const auto data = buffer.Bytes(from, sectorData::kSectorSize);
        std::copy(data.begin(), data.end(),
                  card.begin() + static_cast<std::ptrdiff_t>(sectorData::kBufferStart +
                                                             sector * sectorData::kSectorSize));
    }
    // Completion is judged from this fragment's own numbers: with a total of 16, a fragment with
    // first 12 and count 4 is the last. The sums are made in size_t, so two byte values cannot
    // wrap. A total of 0 completes at once, with empty data.
    if (first + count >= total) {
        out.emplace_back(CardEffect{CardHexText(card)});
        // The total is a byte from the report and may exceed what the buffer has room for, so it
        // is limited before it sets the length of the view.
        const std::size_t shown = std::min(total, sectorData::kSectors) * sectorData::kSectorSize;
        out.emplace_back(DataEffect{
            Hex(std::span<const std::uint8_t>(card).subspan(sectorData::kBufferStart, shown))});
    }
}

// Answers the reader with a text and shows the result of one area. The reply is built first
// because it decides whether anything happens at all: without a usable machine number the report
// leaves no effect.
void DecodeCardAreaRead(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out) {
    const std::uint8_t result = buffer.Byte(areaRead::kResult);
    const std::string address = ReplyAddress(buffer);
    auto reply = ResultReply(address, inputs, ShowResultText(std::nullopt, result));
    if (!reply) {
        return;
    }
    out.emplace_back(std::move(*reply));
    const std::string card = Card32Text(buffer, areaRead::kCard);
    out.emplace_back(CardEffect{card});
    std::string line = "接收：读卡器IP地址[" + address + "],机号[" +
                       std::to_string(buffer.U16(header::kMachineNo)) + "],共接收到卡号[" + card +
                       "]的" + std::to_string(buffer.Byte(areaRead::kAreas)) + "个区返回,其中[" +
                       std::to_string(buffer.Byte(areaRead::kArea)) + "]区返回代码为[" +
                       std::to_string(result) + "]";
    if (result == kAreaSuccess) {
        line += ",卡内数据如下";
    }
    out.emplace_back(ReportEffect{std::move(line)});
    // A failed read still adds a data effect, with an empty text; the report's data field is used
    // only after a success.
    out.emplace_back(DataEffect{result == kAreaSuccess
                                    ? Hex(buffer.Bytes(areaRead::kData, areaRead::kDataSize))
                                    : std::string()});
}

// Handles the result of a password change or a data write on one area. The kind is checked before
// anything else, so a report of another kind gets neither a reply nor a message.
void DecodeCardAreaUpdate(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out) {
    const std::uint8_t kind = buffer.Byte(areaUpdate::kKind);
    if (kind != areaUpdate::kPasswordChanged && kind != areaUpdate::kDataWritten) {
        return;
    }
    const std::uint8_t result = buffer.Byte(areaUpdate::kResult);
    // The reader's address lies at an offset of its own in this report, so it is passed
    // explicitly, unlike in DecodeCardAreaRead.
    auto reply = ResultReply(ReplyAddress(buffer, areaUpdate::kReaderAddress), inputs,
                             ShowResultText(kind, result));
    if (!reply) {
        return;
    }
    out.emplace_back(std::move(*reply));
    // Shorter on success than the text sent to the reader, because the lead of the message already
    // names the operation.
    const std::string outcome = result == kAreaSuccess            ? std::string("成功！")
                                : result == kAreaWrongOldPassword ? std::string("旧密码不正确！")
                                                                  : ErrorCodeText(result);
    const std::string area = std::to_string(buffer.Byte(areaUpdate::kArea));
    const std::string lead = kind == areaUpdate::kPasswordChanged ? "更改卡第" + area + "区密码"
                                                                  : "写数据到卡第" + area + "区";
    // A write to area 3 of card 12345678 that succeeded reads "写数据到卡第3区：卡号[12345678],提示：成功！".
    out.emplace_back(MessageEffect{lead + "：卡号[" + Card32Text(buffer, areaUpdate::kCard) +
                                   "],提示：" + outcome});
}

void DecodeCardBlocks(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out) {
    const ReportHeader h = ReadReportHeader(buffer);
    const std::uint16_t flags = buffer.U16(cardBlocks::kFlags);
    // Each set flag stands for one 4-byte block in the report: flags of 0x0006 have two bits set,
    // so 8 data bytes are shown.
    const auto count = static_cast<std::size_t>(std::popcount(flags));
    if (count > 0) {
        std::string flagText;
        // The second flag byte is written first, so the bytes 06 00 appear as "0006".
        core::AppendHexByte(flagText, buffer.Byte(cardBlocks::kFlags + 1), core::HexCase::Upper);
        core::AppendHexByte(flagText, buffer.Byte(cardBlocks::kFlags), core::HexCase::Upper);
        out.emplace_back(
            ReportEffect{"接收：" + ReportHeaderText(h) + "],有效块标志[" + flagText +
                         "],卡无线转输分频比[" + std::to_string(buffer.Byte(cardBlocks::kDivider)) +
                         "],卡号[" + Hex(buffer.Bytes(cardBlocks::kCard, 6)) + "],卡数据[" +
                         Hex(buffer.Bytes(cardBlocks::kData, 4 * count)) + "]"});
    }
    // Outside the condition on purpose of the protocol: a report without valid blocks shows
    // nothing but is acknowledged all the same. Unlike the area replies, this does not depend on
    // the machine number text.
    Acknowledge(buffer, h, inputs.udpPort, out);
}

}  // namespace t55::protocol
