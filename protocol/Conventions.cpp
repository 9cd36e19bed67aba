// The common report header and the reply address.
#include "protocol/Conventions.h"

#include <charconv>

#include "core/HexText.h"
#include "core/Ipv4Address.h"

namespace t55::protocol {

std::string ReplyAddress(const ReceiveBuffer& buffer, std::size_t offset) {
    // Every report carries one, so it is written straight into the text's own short room.
    std::string text;
    for (std::size_t i = 0; i < core::Ipv4Address::size(); ++i) {
        if (i != 0) {
            text.push_back('.');
        }
        AppendDecimal(text, buffer.Byte(offset + i));
    }
    return text;
}

ReportHeader ReadReportHeader(const ReceiveBuffer& buffer) {
    return ReportHeader{ReplyAddress(buffer), buffer.U16(header::kMachineNo),
                        buffer.U16(header::kSequence)};
}

std::string ReportHeaderText(const ReportHeader& h) {
    std::string text;
    AppendReportHeaderText(text, h);
    return text;
}

void AppendReportHeaderText(std::string& out, const ReportHeader& h) {
    out += "读卡器IP地址[";
    out += h.replyAddress;
    out += "],机号[";
    AppendDecimal(out, h.machineNo);
    out += "],数据包序号[";
    AppendDecimal(out, h.sequence);
}

void AppendDecimal(std::string& out, std::uint32_t value, int digits) {
    char text[10];
    const auto end = std::to_chars(std::begin(text), std::end(text), value).ptr;
    const auto written = static_cast<int>(end - text);
    if (written < digits) {
        out.append(static_cast<std::size_t>(digits - written), '0');
    }
    out.append(text, end);
}

std::string HighByteFirstHex(std::span<const std::uint8_t> lowFirst) {
    std::string text;
    for (std::size_t i = lowFirst.size(); i-- > 0;) {
        core::AppendHexByte(text, lowFirst[i], core::HexCase::Upper);
    }
    return text;
}

}  // namespace t55::protocol
