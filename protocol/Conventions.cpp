// The common report header and the reply address.
#include "protocol/Conventions.h"

namespace t55::protocol {

std::string ReplyAddress(const ReceiveBuffer& buffer, std::size_t offset) {
    std::string text;
    text.reserve(15);
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            text.push_back('.');
        }
        text += std::to_string(buffer.Byte(offset + i));
    }
    return text;
}

ReportHeader ReadReportHeader(const ReceiveBuffer& buffer) {
    return ReportHeader{ReplyAddress(buffer), buffer.U16(header::kMachineNo),
                        buffer.U16(header::kSequence)};
}

}  // namespace t55::protocol
