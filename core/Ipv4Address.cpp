// The dotted texts of an IPv4 address and their reading.
#include "core/Ipv4Address.h"

#include <ostream>

namespace t55::core {

namespace {

// Writes an address as dotted text, with or without zero padding, and reads such text back in one
// strict pass. Text and PaddedText share Joined and differ only in the width they pass. Parse
// moves one cursor over the whole text and gives an address only when four octets have used up
// every character.
constexpr std::size_t kMostOctetDigits = 3;

std::string Joined(const Ipv4Address& address, std::size_t width) {
    std::string text;
    text.reserve(15);
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (i != 0) {
            text.push_back('.');
        }
        const std::string digits = std::to_string(address[i]);
        // The comparison keeps the unsigned subtraction from wrapping: width 0 adds nothing, width
        // 3 turns 7 into 007.
        text.append(width > digits.size() ? width - digits.size() : 0, '0');
        text += digits;
    }
    return text;
}

}  // namespace

std::optional<Ipv4Address> Ipv4Address::Parse(std::string_view text, LeadingZeros zeros) {
    // One pass over the text: every reply the console sends has its address read here.
    Octets octets{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (i != 0) {
            if (at == text.size() || text[at] != '.') {
                return std::nullopt;
            }
            ++at;
        }
        const std::size_t first = at;
        unsigned value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // A fourth digit ends the reading here, so value never passes 999 and cannot overflow.
            if (at - first == kMostOctetDigits) {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        const std::size_t length = at - first;
        if (length == 0 || value > 255 ||
            (zeros == LeadingZeros::Refused && length > 1 && text[first] == '0')) {
            return std::nullopt;
        }
        octets[i] = static_cast<std::uint8_t>(value);
    }
    if (at != text.size()) {
        return std::nullopt;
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
