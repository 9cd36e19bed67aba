// The common report header and the reply address.
#include "protocol/Conventions.h"

#include <charconv>

#include "core/Ipv4Address.h"

namespace t55::protocol {

std::string ReplyAddress(const ReceiveBuffer& buffer, std::size_t offset) {
    // Every report carries one: written whole, then made a string in one go.
    char text[15];
    char* end = text;
    for (std::size_t i = 0; i < core::Ipv4Address::size(); ++i) {
        if (i != 0) {
            *end++ = '.';
        }
        end = std::to_chars(end, std::end(text), buffer.Byte(offset + i)).ptr;
    }
    return std::string(text, end);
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
    // Written from the last digit back, the zeros in front in the same buffer, then appended
    // at once.
    constexpr int kRoom = 10;  // the digits of the largest 32-bit value
    char text[kRoom];
    int first = kRoom;
    do {
        text[--first] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (digits > kRoom) {
        out.append(static_cast<std::size_t>(digits - kRoom), '0');
        digits = kRoom;
    }
    while (kRoom - first < digits) {
        text[--first] = '0';
    }
    out.append(text + first, static_cast<std::size_t>(kRoom - first));
}

std::string HighByteFirstHex(std::span<const std::uint8_t> lowFirst) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(lowFirst.size() * 2, '\0');
    std::size_t at = 0;
    for (std::size_t i = lowFirst.size(); i-- > 0;) {
        text[at++] = kDigits[lowFirst[i] >> 4];
        text[at++] = kDigits[lowFirst[i] & 0x0F];
    }
    return text;
}

}  // namespace t55::protocol
