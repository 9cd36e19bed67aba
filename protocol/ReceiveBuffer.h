// The console's receive buffer: the first 269 bytes of a datagram, zero-filled behind them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace t55::protocol {

class ReceiveBuffer {
public:
    static constexpr std::size_t kSize = 269;

    // Zero-fills the buffer and copies in the first min(size, 269) bytes of the datagram;
    // the rest of a longer datagram is never looked at.
    explicit ReceiveBuffer(std::span<const std::uint8_t> datagram);

    // How many bytes of the datagram were copied in (0 to 269).
    std::size_t Received() const { return received_; }

    // Fields read as 0 wherever the datagram was shorter; offsets past the buffer read as 0 too,
    // so a count taken from the datagram can never lead a decoder outside it.
    std::uint8_t Byte(std::size_t offset) const { return offset < kSize ? bytes_[offset] : 0; }
    std::uint16_t U16(std::size_t offset) const;
    std::uint32_t U32(std::size_t offset) const;

    // Up to `count` bytes from `offset`, clipped to the end of the buffer.
    std::span<const std::uint8_t> Bytes(std::size_t offset, std::size_t count) const;

    std::span<const std::uint8_t> All() const { return bytes_; }

private:
    std::array<std::uint8_t, kSize> bytes_{};
    std::size_t received_ = 0;
};

}  // namespace t55::protocol
