// The one place where multi-byte numbers of a datagram are read and written, low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace t55::protocol {

// Reads `width` bytes (1 to 4; more count as 4) at `offset`, low byte first. Bytes past the end of
// `bytes` read as 0, so a short datagram gives zeros in its missing fields instead of an
// out-of-range read.
constexpr std::uint32_t ReadLittleEndian(std::span<const std::uint8_t> bytes, std::size_t offset,
                                         std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = width < 4 ? width : 4; i-- > 0;) {
        // Compared without forming offset + i, which could wrap for an offset near SIZE_MAX.
        const bool inside = offset < bytes.size() && i < bytes.size() - offset;
        const std::uint32_t byte = inside ? bytes[offset + i] : 0U;
        value = value << 8 | byte;
    }
    return value;
}

// Writes the low `width` bytes (1 to 4; more count as 4) of `value` at `offset`, low byte first;
// bytes that would fall past the end of `bytes` are not written.
constexpr void WriteLittleEndian(std::span<std::uint8_t> bytes, std::size_t offset,
                                 std::size_t width, std::uint32_t value) {
    for (std::size_t i = 0; i < width && i < 4; ++i) {
        if (offset < bytes.size() && i < bytes.size() - offset) {
            bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }
}

}  // namespace t55::protocol
