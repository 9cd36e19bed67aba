// The console's receive buffer.
#include "protocol/ReceiveBuffer.h"

#include <algorithm>

#include "protocol/LittleEndian.h"

namespace t55::protocol {

// Copies the start of a datagram into a fixed, zeroed array, from which fields are then read by
// offset.
ReceiveBuffer::ReceiveBuffer(std::span<const std::uint8_t> datagram)
    : received_(std::min(datagram.size(), kSize)) {
    std::copy_n(datagram.begin(), received_, bytes_.begin());
}

std::uint16_t ReceiveBuffer::U16(std::size_t offset) const {
    return static_cast<std::uint16_t>(ReadLittleEndian(bytes_, offset, 2));
}

std::uint32_t ReceiveBuffer::U32(std::size_t offset) const {
    return ReadLittleEndian(bytes_, offset, 4);
}

std::span<const std::uint8_t> ReceiveBuffer::Bytes(std::size_t offset, std::size_t count) const {
    // Must precede the subtraction below, which would wrap for a larger offset.
    if (offset >= kSize) {
        return {};
    }
    // Offset 267 with count 4 yields 2 bytes. The span points into this buffer and must not
    // outlive it.
    return std::span<const std::uint8_t>(bytes_).subspan(offset, std::min(count, kSize - offset));
}

}  // namespace t55::protocol
