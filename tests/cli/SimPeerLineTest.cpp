// t55sim peer's input lines, read in process: the addresses of from= and to=.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Ipv4Address.h"
#include "tools/t55sim/Peer.h"

namespace t55::simtool {
namespace {

using namespace std::string_literals;

// Dotted decimal without leading zeros, read up to the first NUL as the console's endpoint reads
// its address texts.
TEST(SimPeerLine, AddressesAreDottedDecimalWithoutLeadingZerosUpToTheFirstNul) {
    using core::Ipv4Address;
    struct Case {
        std::string line;
        std::optional<Ipv4Address> from;
        std::optional<Ipv4Address> to;
        std::optional<std::uint16_t> toPort;
        std::string error;
    };
    const std::string fromRefused = "from= takes a dotted address A.B.C.D, not ";
    const std::string toRefused =
        "to= takes A.B.C.D or A.B.C.D:PORT with a port from 1 to 65535, not ";
    const std::vector<Case> cases{
        {"from=10.55.0.7 to=255.255.255.255:40000 01", Ipv4Address{10, 55, 0, 7},
         Ipv4Address{255, 255, 255, 255}, 40000, ""},
        {"from=0.0.0.0 to=10.55.0.7 01", Ipv4Address{}, Ipv4Address{10, 55, 0, 7}, std::nullopt,
         ""},
        {"from=10.55.0.7\0junk 01"s, Ipv4Address{10, 55, 0, 7}, std::nullopt, std::nullopt, ""},
        {"to=10.55.0.7\0junk:40000 01"s, std::nullopt, Ipv4Address{10, 55, 0, 7}, 40000, ""},
        {"to=10.55.0.7\0junk 01"s, std::nullopt, Ipv4Address{10, 55, 0, 7}, std::nullopt, ""},
        {"from=010.55.0.7 01", std::nullopt, std::nullopt, std::nullopt,
         fromRefused + "\"010.55.0.7\""},
        {"from=\0"
         "10.55.0.7 01"s,
         std::nullopt, std::nullopt, std::nullopt,
         fromRefused + "\"\0"
                       "10.55.0.7\""s},
        {"from=10.55.0 01", std::nullopt, std::nullopt, std::nullopt, fromRefused + "\"10.55.0\""},
        {"to=10.55.0.07:40000 01", std::nullopt, std::nullopt, std::nullopt,
         toRefused + "\"10.55.0.07:40000\""},
        {"to=10.55.0.7:40000\0 01"s, std::nullopt, std::nullopt, std::nullopt,
         toRefused + "\"10.55.0.7:40000\0\""s},
    };
    for (const Case& c : cases) {
        const PeerLine line = ParsePeerLine(c.line);
        EXPECT_EQ(line.error, c.error) << c.line;
        // A line gives either a datagram or an error, never both and never neither. Stopping here
        // keeps a wrong outcome from being checked further.
        ASSERT_EQ(line.datagram.has_value(), c.error.empty()) << c.line;
        if (line.datagram) {
            EXPECT_EQ(line.datagram->from, c.from) << c.line;
            EXPECT_EQ(line.datagram->to, c.to) << c.line;
            EXPECT_EQ(line.datagram->toPort, c.toPort) << c.line;
            // Each accepted line ends in the hex 01, so the address words must not leak into the
            // payload.
            EXPECT_EQ(line.datagram->bytes, std::vector<std::uint8_t>{0x01}) << c.line;
        }
    }
}

}  // namespace
}  // namespace t55::simtool
