// Capture files in a build without libpcap: every file is refused, with that reason.
#include "tools/common/Capture.h"

namespace t55::tools {

CaptureError::CaptureError(const std::string& path, std::string reason)
    : std::runtime_error(path + ": " + reason), reason_(std::move(reason)) {}

std::size_t ReadCapture(const std::string& path, std::uint16_t /*port*/,
                        const std::function<void(const CapturedDatagram&)>& /*each*/,
                        const std::function<void(const CaptureNote&)>& /*note*/) {
    throw CaptureError(path, "this build reads no capture files (it was built without libpcap)");
}

}  // namespace t55::tools
