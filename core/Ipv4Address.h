// One IPv4 address: its four octets, its 32-bit value, its dotted texts and the reading of them.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace t55::core {

// How a dotted text's octets may be written.
enum class LeadingZeros {
    // "010" is refused: other tools read it as octal, so the text would name another host there.
    Refused,
    // "010" is ten, as the reader table and the octet boxes mean it; "0010" is still refused.
    Decimal,
};

class Ipv4Address {
public:
    using Octets = std::array<std::uint8_t, 4>;  // first octet first, as datagrams carry them

    constexpr Ipv4Address() = default;
    constexpr Ipv4Address(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
        : octets_{a, b, c, d} {}
    // An address field of a datagram is its four octets, so it converts as it stands.
    constexpr Ipv4Address(const Octets& octets) : octets_(octets) {}

    // First octet in the high byte.
    static constexpr Ipv4Address FromValue(std::uint32_t value) {
        return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
    }

    // Exactly four groups of one to three decimal digits joined by ".", each up to 255, with
    // leading zeros as `zeros` says; nothing else, so a blank, a sign or a NUL anywhere refuses
    // the text.
    static std::optional<Ipv4Address> Parse(std::string_view text, LeadingZeros zeros);

    constexpr std::uint32_t Value() const {
        return std::uint32_t{octets_[0]} << 24 | std::uint32_t{octets_[1]} << 16 |
               std::uint32_t{octets_[2]} << 8 | octets_[3];
    }
    constexpr const Octets& OctetArray() const { return octets_; }
    constexpr std::uint8_t operator[](std::size_t i) const { return octets_[i]; }
    constexpr auto begin() const { return octets_.begin(); }
    constexpr auto end() const { return octets_.end(); }
    static constexpr std::size_t size() { return 4; }

    // "10.55.0.7"
    std::string Text() const;
    // "010.055.000.007", three digits an octet, as the reader table lists addresses.
    std::string PaddedText() const;

    // Whether `other` lies in the subnet that this address and `mask` span.
    constexpr bool SubnetContains(Ipv4Address mask, Ipv4Address other) const {
        return ((Value() ^ other.Value()) & mask.Value()) == 0;
    }

    friend constexpr bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
    friend constexpr auto operator<=>(const Ipv4Address&, const Ipv4Address&) = default;

private:
    Octets octets_{};
};

// The plain dotted text.
std::ostream& operator<<(std::ostream& out, const Ipv4Address& address);

}  // namespace t55::core
