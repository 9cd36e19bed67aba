// The IPv4 address type: reading dotted texts under both rules for leading zeros, the plain and
// the zero-padded text, the 32-bit value and subnets.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ipv4Address.h"

namespace t55::core {
namespace {

using namespace std::string_literals;

// Fixes how an IPv4 address is read, written, ordered and matched against a subnet. The parsing
// table runs each text under both rules for leading zeros, since the caller's choice of rule
// decides whether a padded text is an address. The text test then closes the circle: what an
// address writes must read back as the same address under the rule that suits it. The value and
// subnet tests rest on the first octet being the high byte.
TEST(Ipv4AddressParse, EachRuleForLeadingZerosOnTheSameTexts) {
    struct Case {
        // A std::string, so that the rows with an embedded NUL keep their full length and test the
        // characters after it too.
        std::string text;
        std::optional<Ipv4Address> refused;  // LeadingZeros::Refused
        std::optional<Ipv4Address> decimal;  // LeadingZeros::Decimal
    };
    const std::optional<Ipv4Address> none;
    const std::vector<Case> cases{
        {"192.168.1.5", Ipv4Address{192, 168, 1, 5}, Ipv4Address{192, 168, 1, 5}},
        {"0.0.0.0", Ipv4Address{}, Ipv4Address{}},
        {"255.255.255.255", Ipv4Address{255, 255, 255, 255}, Ipv4Address{255, 255, 255, 255}},
        // Leading zeros: octal elsewhere, so refused; or decimal, as the reader table pads them.
        {"192.168.010.001", none, Ipv4Address{192, 168, 10, 1}},
        {"01.2.3.4", none, Ipv4Address{1, 2, 3, 4}},
        {"010.055.000.007", none, Ipv4Address{10, 55, 0, 7}},
        {"00.0.0.0", none, Ipv4Address{}},
        {"0001.2.3.4", none, none},
        {"1.2.3.0255", none, none},
        // Out of range, wrong shape or any character beside digits and points.
        {"256.1.1.1", none, none},
        {"1.2.3.1000", none, none},
        {"", none, none},
        {"1.2.3", none, none},
        {"1.2.3.4.5", none, none},
        {"1..2.3", none, none},
        {"1.2.3.", none, none},
        {".1.2.3", none, none},
        {"...", none, none},
        {"+1.2.3.4", none, none},
        {"-1.2.3.4", none, none},
        {" 1.2.3.4", none, none},
        {"1.2.3.4 ", none, none},
        {"0x1.2.3.4", none, none},
        {"a.b.c.d", none, none},
        {"1.2.3.4\0"s, none, none},
        {"1.2\0.3.4"s, none, none},
    };
    // Decimal allows at most three digits per octet, so 010 is 10, while 0001 and 0255 fail
    // although their values would fit.
    for (const Case& c : cases) {
        EXPECT_EQ(Ipv4Address::Parse(c.text, LeadingZeros::Refused), c.refused) << c.text;
        EXPECT_EQ(Ipv4Address::Parse(c.text, LeadingZeros::Decimal), c.decimal) << c.text;
    }
}

TEST(Ipv4AddressText, PlainAndPaddedTextsReadBackAsTheSameAddress) {
    struct Case {
        Ipv4Address address;
        std::string_view plain;
        std::string_view padded;
    };
    const std::vector<Case> cases{
        {{10, 55, 0, 7}, "10.55.0.7", "010.055.000.007"},
        {{}, "0.0.0.0", "000.000.000.000"},
        {{255, 255, 255, 255}, "255.255.255.255", "255.255.255.255"},
        {{192, 168, 1, 218}, "192.168.1.218", "192.168.001.218"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.address.Text(), c.plain);
        EXPECT_EQ(c.address.PaddedText(), c.padded);
        EXPECT_EQ(Ipv4Address::Parse(c.plain, LeadingZeros::Refused), c.address) << c.plain;
        EXPECT_EQ(Ipv4Address::Parse(c.padded, LeadingZeros::Decimal), c.address) << c.padded;
        std::ostringstream streamed;
        streamed << c.address;
        EXPECT_EQ(streamed.str(), c.plain);
    }
}

TEST(Ipv4AddressValue, FirstOctetIsTheHighByteBothWays) {
    constexpr Ipv4Address address{10, 55, 1, 254};
    // The static assertions need Value, FromValue and the comparison to stay constexpr. The bytes
    // are 10 = 0x0A, 55 = 0x37, 1 = 0x01 and 254 = 0xFE.
    static_assert(address.Value() == 0x0A3701FEU);
    static_assert(Ipv4Address::FromValue(0x0A3701FEU) == address);
    EXPECT_EQ(address.OctetArray(), (Ipv4Address::Octets{10, 55, 1, 254}));
    EXPECT_EQ(Ipv4Address::FromValue(0xFFFFFFFFU), (Ipv4Address{255, 255, 255, 255}));
    EXPECT_EQ(Ipv4Address(Ipv4Address::Octets{1, 2, 3, 4}), (Ipv4Address{1, 2, 3, 4}));
    // Ordered as their values, so the lowest octet decides last.
    EXPECT_LT((Ipv4Address{9, 255, 255, 255}), (Ipv4Address{10, 0, 0, 0}));
    EXPECT_LT((Ipv4Address{10, 0, 0, 1}), (Ipv4Address{10, 0, 1, 0}));
}

TEST(Ipv4AddressSubnet, ContainsTheAddressesThatTheMaskDoesNotTellApart) {
    struct Case {
        Ipv4Address network;
        Ipv4Address mask;
        Ipv4Address other;
        bool contained;
    };
    const std::vector<Case> cases{
        {{10, 55, 0, 1}, {255, 255, 255, 0}, {10, 55, 0, 7}, true},
        {{10, 55, 0, 1}, {255, 255, 255, 0}, {10, 55, 0, 255}, true},
        {{10, 55, 0, 1}, {255, 255, 255, 0}, {10, 55, 1, 7}, false},
        {{10, 55, 0, 1}, {255, 255, 0, 0}, {10, 55, 1, 7}, true},
        {{192, 168, 1, 5}, {255, 255, 255, 252}, {192, 168, 1, 6}, true},
        {{192, 168, 1, 5}, {255, 255, 255, 252}, {192, 168, 1, 8}, false},
        {{192, 168, 1, 5}, {255, 255, 255, 255}, {192, 168, 1, 5}, true},
        {{192, 168, 1, 5}, {255, 255, 255, 255}, {192, 168, 1, 4}, false},
        {{192, 168, 1, 5}, {}, {8, 8, 8, 8}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.network.SubnetContains(c.mask, c.other), c.contained)
            << c.network << "/" << c.mask << " " << c.other;
    }
}

}  // namespace
}  // namespace t55::core
