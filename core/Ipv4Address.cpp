// The dotted texts of an IPv4 address and their reading.
#include "core/Ipv4Address.h"

#include <ostream>

namespace t55::core {

namespace {

constexpr std::size_t kMostOctetDigits = 3;

std::string Joined(const Ipv4Address& address, std::size_t width) {
    std::string text;
    text.reserve(15);
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i != 0) {
            text.push_back('.');
        }
        const std::string digits = std::to_string(address[i]);
        text.append(width > digits.size() ? width - digits.size() : 0, '0');
        text += digits;
    }
    return text;
}

}  // namespace

std::optional<Ipv4Address> Ipv4Address::Parse(std::string_view text, LeadingZeros zeros) {
    Octets octets{};
    for (std::size_t i = 0; i < octets.size(); ++i) {
        const bool last = i + 1 == octets.size();
        const std::size_t dot = text.find('.');
        if (last != (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const std::string_view digits = text.substr(0, dot);
        if (digits.empty() || digits.size() > kMostOctetDigits ||
            (zeros == LeadingZeros::Refused && digits.size() > 1 && digits.front() == '0')) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) {
            return std::nullopt;
        }
        octets[i] = static_cast<std::uint8_t>(value);
        text.remove_prefix(last ? text.size() : dot + 1);
    }
    return Ipv4Address(octets);
}

std::string Ipv4Address::Text() const {
    return Joined(*this, 0);
}

std::string Ipv4Address::PaddedText() const {
    return Joined(*this, kMostOctetDigits);
}

std::ostream& operator<<(std::ostream& out, const Ipv4Address& address) {
    return out << address.Text();
}

}  // namespace t55::core
