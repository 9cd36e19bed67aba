// The common report header and the reply address.
#include "protocol/Conventions.h"

#include "core/HexText.h"
#include "core/Ipv4Address.h"

namespace t55::protocol {

std::string ReplyAddress(const ReceiveBuffer& buffer, std::size_t offset) {
    return core::Ipv4Address(buffer.Byte(offset), buffer.Byte(offset + 1), buffer.Byte(offset + 2),
                             buffer.Byte(offset + 3))
        .Text();
}

ReportHeader ReadReportHeader(const ReceiveBuffer& buffer) {
    return ReportHeader{ReplyAddress(buffer), buffer.U16(header::kMachineNo),
                        buffer.U16(header::kSequence)};
}

std::string ReportHeaderText(const ReportHeader& h) {
    return "读卡器IP地址[" + h.replyAddress + "],机号[" + std::to_string(h.machineNo) +
           "],数据包序号[" + std::to_string(h.sequence);
}

std::string HighByteFirstHex(std::span<const std::uint8_t> lowFirst) {
    std::string text;
    for (std::size_t i = lowFirst.size(); i-- > 0;) {
        core::AppendHexByte(text, lowFirst[i], core::HexCase::Upper);
    }
    return text;
}

}  // namespace t55::protocol
