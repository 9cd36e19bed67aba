// Virtual readers answering searches: their two reports byte for byte, which reader answers
// which datagram, the generated sites and the text that defines one reader.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/HexText.h"
#include "core/ReaderTable.h"
#include "protocol/Discovery.h"
#include "protocol/ReceiveBuffer.h"
#include "sim/ReaderDiscovery.h"

namespace t55::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Hex pairs; spaces only separate the fields for the eye.
std::string Hex(std::string_view spaced) {
    // The view cannot be edited, so the digits are copied first. What remains must match
    // core::BytesToHex character for character, which is why the expected texts are written in
    // lower case.
    std::string digits(spaced);
    std::erase(digits, ' ');
    return digits;
}

// Every field differs from its neighbours, and both bytes of each number differ, so a swapped,
// shifted or byte-reversed field shows in the bytes.
VirtualReader SampleReader(ReaderModel model) {
    VirtualReader reader;
    reader.model = model;
    reader.address = {192, 168, 1, 218};
    reader.mask = {255, 255, 255, 0};
    reader.targetHost = {192, 168, 1, 5};
    // 4660 in decimal. The reports send it low byte first as 34 12, and the console's row shows it
    // as 04660.
    reader.machineNo = 0x1234;
    reader.serial = {12, 200, 3, 255};
    reader.port = 39169;  // 0x9901
    reader.gateway = {192, 168, 1, 1};
    reader.gatewayMac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    reader.targetHostMac = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    // Two neighbouring single bytes in the 0xF2 report, so they need different values to reveal a
    // swap. The row shows them as 2 and 29 (0x1D).
    reader.searchFlags = 0x02;
    reader.paramBits = 0x1D;
    return reader;
}

// Code, address, mask, target host, machine number and serial: 1+4+4+4+2+4 = 19 bytes. Addresses
// and the serial keep their written order, while the machine number goes low byte first.
constexpr std::string_view kSampleF1 = "f1 c0a801da ffffff00 c0a80105 3412 0cc803ff";
// After the mask come port, machine number, gateway and its MAC, target host and its MAC, search
// flags, parameter bits and the serial, 39 bytes in all. The port 0x9901 appears as 01 99. Unlike
// in 0xF1, the machine number stands before the target host.
constexpr std::string_view kSampleF2 =
    "f2 c0a801da ffffff00 0199 3412 c0a80101 001a2b3c4d5e c0a80105 102030405060 02 1d 0cc803ff";

// Expected bytes are written out by hand here, so a layout error shared by encoder and decoder,
// which a round trip would not notice, still fails.
TEST(SimReaderDiscovery, ReportsAtTheirExactLayouts) {
    const VirtualReader old = SampleReader(ReaderModel::Old);
    const VirtualReader gateway = SampleReader(ReaderModel::CrossGateway);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string_view hex;
    };
    const Case cases[] = {
        {"f1", EncodeReaderParams(old), kSampleF1},
        {"f2", EncodeReaderGatewayParams(gateway), kSampleF2},
        {"own report of an old model", EncodeOwnReport(old), kSampleF1},
        {"own report of a cross-gateway model", EncodeOwnReport(gateway), kSampleF2},
        // The model chooses the report, the encoders do not look at it.
        {"f1 leaves the cross-gateway fields out", EncodeReaderParams(gateway), kSampleF1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(core::BytesToHex(c.bytes), Hex(c.hex)) << c.name;
    }
    // Ties the simulator's encoders to the sizes the protocol side declares. The hex comparison
    // alone would still pass if those constants no longer matched the layout.
    EXPECT_EQ(EncodeReaderParams(old).size(), protocol::readerParams::kSize);
    EXPECT_EQ(EncodeReaderGatewayParams(gateway).size(), protocol::gatewayParams::kSize);
}

// The other direction: the console's own decoders make of the reports the row the reader meant.
TEST(SimReaderDiscovery, TheConsoleListsWhatTheReaderReports) {
    // Three different numbers, so exchanged hours, minutes and seconds would show in the last
    // column as something other than 09:08:07.
    const protocol::TimeOfDay at{9, 8, 7};
    // The time is not part of the report; the caller supplies it when the datagram is turned into
    // a row.
    const core::ReaderRow old = protocol::ReaderParamsRow(
        protocol::ReceiveBuffer(EncodeOwnReport(SampleReader(ReaderModel::Old))), at);
    const core::ReaderRow gateway = protocol::ReaderGatewayParamsRow(
        protocol::ReceiveBuffer(EncodeOwnReport(SampleReader(ReaderModel::CrossGateway))), at);
    // Octets are padded to three digits and the machine number to five. The empty columns are
    // port, parameters, gateway, both MACs and search flags, which 0xF1 does not carry; they stay
    // in place so that both models share one set of columns.
    const core::ReaderRow expectedOld{
        "04660", "192.168.001.218", "255.255.255.000", "", "", "", "", "192.168.001.005", "",
        "",      "012-200-003-255", "09:08:07"};
    // The columns do not follow the order of the datagram: the parameter value 29 stands right
    // after the port, although its byte comes near the end of 0xF2. Port, parameters and flags are
    // plain decimal without padding.
    const core::ReaderRow expectedGateway{"04660",
                                          "192.168.001.218",
                                          "255.255.255.000",
                                          "39169",
                                          "29",
                                          "192.168.001.001",
                                          "00-1A-2B-3C-4D-5E",
                                          "192.168.001.005",
                                          "10-20-30-40-50-60",
                                          "2",
                                          "012-200-003-255",
                                          "09:08:07"};
    EXPECT_EQ(old, expectedOld);
    EXPECT_EQ(gateway, expectedGateway);
}

TEST(SimReaderDiscovery, AnswersFollowByteZeroAndTheModel) {
    // The models alternate, so indexes 0 and 2 are old and 1 and 3 are cross-gateway. The index
    // lists in the cases below rely on this order.
    std::vector<VirtualReader> readers;
    for (const ReaderModel model : {ReaderModel::Old, ReaderModel::CrossGateway, ReaderModel::Old,
                                    ReaderModel::CrossGateway}) {
        VirtualReader reader = SampleReader(model);
        // Uses the size before the push, so the reader at index i gets i as its last serial byte.
        // Without it, readers of one model would send identical reports and an answer built from
        // the wrong reader would pass.
        reader.serial[3] = static_cast<std::uint8_t>(readers.size());
        readers.push_back(reader);
    }
    struct Case {
        const char* name;
        Bytes datagram;
        // Indexes into readers, in the order the answers must come; an empty list means that
        // nobody answers.
        std::vector<std::size_t> answering;
        bool ownReport;  // otherwise f2
    };
    // Only the first byte selects the request: 0xA5 inside a 0xA6 datagram changes nothing, and
    // trailing bytes are ignored. Reports heard back begin with 0xF1 or 0xF2 and must stay
    // unanswered, or readers sharing a network could set each other off.
    const Case cases[] = {
        {"search", {0xA5}, {0, 1, 2, 3}, true},
        {"search with bytes after the code", {0xA5, 0x00, 0xFF}, {0, 1, 2, 3}, true},
        {"gateway parameters: old models stay silent", {0xA6}, {1, 3}, false},
        {"gateway parameters, longer", {0xA6, 0xA5}, {1, 3}, false},
        {"empty datagram", {}, {}, true},
        {"search code not at byte 0", {0x00, 0xA5}, {}, true},
        {"neighbouring codes", {0xA4}, {}, true},
        {"a7", {0xA7}, {}, true},
        {"an old model's report heard back", EncodeOwnReport(readers[0]), {}, true},
        {"a cross-gateway report heard back", EncodeOwnReport(readers[1]), {}, true},
        {"an acknowledgement", {0x69, 0xC0, 0xA8, 0x01, 0xDA, 0x05, 0x00, 0x2A, 0x00}, {}, true},
    };
    for (const Case& c : cases) {
        const std::vector<Answer> answers = AnswersTo(readers, c.datagram);
        // Must stop the test on a mismatch, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(answers.size(), c.answering.size()) << c.name;
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const VirtualReader& reader = readers[c.answering[i]];
            EXPECT_EQ(answers[i].reader, c.answering[i]) << c.name;
            // The two encoders give the same bytes for a cross-gateway reader, so for 0xA6 the
            // choice of answering readers is what differs from a search.
            const Bytes expected =
                c.ownReport ? EncodeOwnReport(reader) : EncodeReaderGatewayParams(reader);
            EXPECT_EQ(answers[i].bytes, expected) << c.name << ", answer " << i;
        }
    }
    EXPECT_TRUE(AnswersTo({}, Bytes{0xA5}).empty());
}

// What the console needs of a site: one row per reader, so serials must differ; and addresses
// and machine numbers must differ so that rows can be told apart.
TEST(SimReaderDiscovery, GeneratedReadersAreDistinctAndRepeatable) {
    // Far more than the 254 usable last octets of one /24, so the generated addresses have to run
    // through many of them.
    constexpr std::size_t kCount = 5000;
    const std::vector<VirtualReader> readers = GenerateReaders(kCount, {});
    ASSERT_EQ(readers.size(), kCount);
    // Compares whole readers, not just addresses: two calls with equal arguments must agree in
    // every compared field and in order, with nothing random carried over.
    EXPECT_EQ(readers, GenerateReaders(kCount, {}));

    // A set keeps one copy of equal values, so a size equal to kCount further down proves that
    // there were no duplicates.
    std::set<std::array<std::uint8_t, 4>> serials;
    std::set<core::Ipv4Address> addresses;
    std::set<std::uint16_t> machines;
    std::size_t old = 0;
    for (std::size_t i = 0; i < readers.size(); ++i) {
        const VirtualReader& r = readers[i];
        serials.insert(r.serial);
        addresses.insert(r.address);
        machines.insert(r.machineNo);
        EXPECT_NE(r.serial, (std::array<std::uint8_t, 4>{})) << i;
        EXPECT_NE(r.address[3], 0) << i;
        EXPECT_NE(r.address[3], 255) << i;
        EXPECT_NE(r.address, r.targetHost) << i;
        EXPECT_NE(r.address, r.gateway) << i;
        // With no model given, the models repeat in threes: indexes 0 and 1 are cross-gateway, 2
        // is old, 3 and 4 are cross-gateway, 5 is old.
        EXPECT_EQ(r.model, i % 3 == 2 ? ReaderModel::Old : ReaderModel::CrossGateway) << i;
        old += r.model == ReaderModel::Old ? 1 : 0;
        EXPECT_EQ(r.mask, (core::Ipv4Address{255, 255, 0, 0})) << i;
        EXPECT_EQ(r.targetHost, (core::Ipv4Address{10, 55, 0, 1})) << i;
        EXPECT_EQ(r.gateway, (core::Ipv4Address{10, 55, 255, 254})) << i;
    }
    EXPECT_EQ(serials.size(), kCount);
    EXPECT_EQ(addresses.size(), kCount);
    EXPECT_EQ(machines.size(), kCount);
    // The old readers sit at indexes 2, 5 and so on up to 4997, which makes 1666, the same as 5000
    // / 3 rounded down.
    EXPECT_EQ(old, kCount / 3);
    EXPECT_EQ(readers.front().address, (core::Ipv4Address{10, 55, 0, 7}));
    EXPECT_EQ(readers.front().machineNo, 1);
    // Machine numbers count up from 1, so the last one equals the number of readers.
    EXPECT_EQ(readers.back().machineNo, kCount);
}

TEST(SimReaderDiscovery, GeneratorTakesAModelAndAFirstAddress) {
    for (const ReaderModel model : {ReaderModel::Old, ReaderModel::CrossGateway}) {
        // A given model replaces the mixture of two cross-gateway readers to one old reader; seven
        // readers are enough to cover the places where the mixture would differ.
        for (const VirtualReader& r : GenerateReaders(7, {model, {10, 55, 0, 7}})) {
            EXPECT_EQ(r.model, model);
        }
    }
    // Across a /24 boundary: .255 and .0 are skipped, and so is the gateway at the /16's end.
    const std::vector<VirtualReader> readers = GenerateReaders(4, {std::nullopt, {10, 9, 0, 253}});
    const std::vector<core::Ipv4Address> expected{
        {10, 9, 0, 253}, {10, 9, 0, 254}, {10, 9, 1, 1}, {10, 9, 1, 2}};
    ASSERT_EQ(readers.size(), expected.size());
    for (std::size_t i = 0; i < readers.size(); ++i) {
        EXPECT_EQ(readers[i].address, expected[i]) << i;
        EXPECT_EQ(readers[i].targetHost, (core::Ipv4Address{10, 9, 0, 1})) << i;
    }
    // A first address on the host itself moves on to the next one.
    EXPECT_EQ(GenerateReaders(1, {std::nullopt, {10, 9, 0, 1}}).front().address,
              (core::Ipv4Address{10, 9, 0, 2}));
    EXPECT_EQ(GenerateReaders(1, {std::nullopt, {10, 9, 255, 254}}).front().address,
              (core::Ipv4Address{10, 10, 0, 1}));
}

TEST(SimReaderDiscovery, GeneratorRefusesWhatCannotBeDistinct) {
    // Asking for no readers is valid and gives an empty list, not an exception.
    EXPECT_EQ(GenerateReaders(0, {}).size(), 0U);
    const std::vector<VirtualReader> most = GenerateReaders(kMaxGeneratedReaders, {});
    std::set<std::array<std::uint8_t, 4>> serials;
    for (const VirtualReader& r : most) {
        EXPECT_NE(r.serial, (std::array<std::uint8_t, 4>{})) << r.machineNo;
        serials.insert(r.serial);
    }
    EXPECT_EQ(serials.size(), most.size());
    // Numbering starts at 1 and the field has 16 bits, so 65535 is the last distinct number. One
    // reader more is refused below instead of wrapping round.
    EXPECT_EQ(most.back().machineNo, 65535);
    EXPECT_THROW(GenerateReaders(kMaxGeneratedReaders + 1, {}), std::invalid_argument);
    // Up to 255.255.255.253: .254 is the gateway of that /16, .255 is never a reader.
    EXPECT_EQ(GenerateReaders(4, {std::nullopt, {255, 255, 255, 250}}).back().address,
              (core::Ipv4Address{255, 255, 255, 253}));
    // Only .250 to .253 are usable from this start. The fifth reader would need an address past
    // the end of the IPv4 range, so the whole request is refused and no shorter list is returned.
    EXPECT_THROW(GenerateReaders(5, {std::nullopt, {255, 255, 255, 250}}), std::invalid_argument);
}

TEST(SimReaderDiscovery, DefinitionsGiveReadersWithTheirDefaults) {
    struct Case {
        std::string_view text;
        std::string_view report;  // the reader's own report, as hex
    };
    const Case cases[] = {
        {"ip=10.55.0.7,machine=1,serial=1-2-3-4,model=old",
         "f1 0a370007 ffffff00 0a370001 0100 01020304"},
        {"model=old,serial=001-002-003-255,machine=65535,ip=192.168.1.218,mask=255.255.0.0,"
         "host=192.168.1.5",
         "f1 c0a801da ffff0000 c0a80105 ffff 010203ff"},
        // Defaults: port 39169, the subnet's first host as target host and its last as gateway,
        // MACs 02-00 and the address, flags 3, params 1.
        {"ip=10.55.0.7,machine=2,serial=0-0-0-9",
         "f2 0a370007 ffffff00 0199 0200 0a3700fe 02000a3700fe 0a370001 02000a370001 03 01 "
         "00000009"},
        {"ip=10.55.0.7,mask=255.255.0.0,machine=2,serial=0-0-0-9,model=gateway",
         "f2 0a370007 ffff0000 0199 0200 0a37fffe 02000a37fffe 0a370001 02000a370001 03 01 "
         "00000009"},
        {"ip=192.168.1.218,mask=255.255.255.0,host=192.168.1.5,machine=4660,serial=12-200-3-255,"
         "port=39169,gateway=192.168.1.1,gateway-mac=00-1a-2B-3C-4D-5E,"
         "host-mac=10:20:30:40:50:60,flags=2,params=29",
         kSampleF2},
    };
    for (const Case& c : cases) {
        const ParsedReader parsed = ParseReaderDefinition(c.text);
        // The optional is dereferenced below, so a refused definition must end the test here; the
        // parser's message then says why.
        ASSERT_TRUE(parsed.reader) << c.text << ": " << parsed.error;
        EXPECT_EQ(parsed.error, "") << c.text;
        EXPECT_EQ(core::BytesToHex(EncodeOwnReport(*parsed.reader)), Hex(c.report)) << c.text;
    }
}

TEST(SimReaderDiscovery, DefinitionsRefusedNameTheBadPart) {
    // Complete and valid by itself with three items, so whatever a case appends is the part at
    // fault. A trailing comma therefore makes an empty item 4.
    const std::string base = "ip=10.55.0.7,machine=1,serial=1-2-3-4";
    struct Case {
        std::string text;
        std::string_view message;  // contained in the error
    };
    // Address octets refuse leading zeros, while serial parts allow up to three digits. Keys are
    // case-sensitive. A MAC needs two digits per byte and one kind of separator throughout.
    // Gateway-only keys are refused for an old model whether model= stands before or after them,
    // so that rule cannot be settled while the items are still being read one by one.
    const Case cases[] = {
        {"", "empty reader definition"},
        {"ip=10.55.0.7,,machine=1,serial=1-2-3-4", "item 2 is empty"},
        {base + ",", "item 4 is empty"},
        {",", "item 1 is empty"},
        {"ip", "\"ip\" is not key=value"},
        {base + ",colour=red", "unknown key \"colour\""},
        {base + ",IP=10.55.0.8", "unknown key \"IP\""},
        {base + ",ip=10.55.0.8", "ip= is given more than once"},
        {"machine=1,serial=1-2-3-4", "needs ip="},
        {"ip=10.55.0.7,serial=1-2-3-4", "needs machine="},
        {"ip=10.55.0.7,machine=1", "needs serial="},
        {"ip=10.55.0,machine=1,serial=1-2-3-4",
         "ip= takes a dotted address A.B.C.D, not \"10.55.0\""},
        {"ip=010.55.0.7,machine=1,serial=1-2-3-4", "ip= takes a dotted address"},
        {"ip=10.55.0.256,machine=1,serial=1-2-3-4", "ip= takes a dotted address"},
        {"ip=10.55.0.7.,machine=1,serial=1-2-3-4", "ip= takes a dotted address"},
        {"ip= 10.55.0.7,machine=1,serial=1-2-3-4", "ip= takes a dotted address"},
        {"ip=10..0.7,machine=1,serial=1-2-3-4", "ip= takes a dotted address"},
        {base + ",mask=255.255.255", "mask= takes a dotted address"},
        {base + ",host=host", "host= takes a dotted address A.B.C.D, not \"host\""},
        {"ip=10.55.0.7,machine=65536,serial=1-2-3-4", "machine= takes a number from 0 to 65535"},
        {"ip=10.55.0.7,machine=-1,serial=1-2-3-4", "machine= takes a number"},
        {"ip=10.55.0.7,machine=,serial=1-2-3-4", "machine= takes a number"},
        {"ip=10.55.0.7,machine=0x10,serial=1-2-3-4", "machine= takes a number"},
        {"ip=10.55.0.7,machine=1,serial=1-2-3", "serial= takes four numbers from 0 to 255"},
        {"ip=10.55.0.7,machine=1,serial=1-2-3-4-5", "serial= takes four numbers"},
        {"ip=10.55.0.7,machine=1,serial=256-0-0-0", "serial= takes four numbers"},
        {"ip=10.55.0.7,machine=1,serial=1-2-3-0004", "serial= takes four numbers"},
        {"ip=10.55.0.7,machine=1,serial=1.2.3.4", "serial= takes four numbers"},
        {base + ",model=new", "model= takes old or gateway, not \"new\""},
        {base + ",model=old,port=1", "port= applies to the gateway model only"},
        {base + ",flags=1,model=old", "flags= applies to the gateway model only"},
        {base + ",port=65536", "port= takes a number from 0 to 65535"},
        {base + ",gateway=1.2.3", "gateway= takes a dotted address"},
        {base + ",gateway-mac=00-1A-2B-3C-4D", "gateway-mac= takes six pairs"},
        {base + ",gateway-mac=00-1A-2B-3C-4D-5G", "gateway-mac= takes six pairs"},
        {base + ",gateway-mac=00-1A:2B-3C-4D-5E", "gateway-mac= takes six pairs"},
        {base + ",host-mac=001A2B3C4D5E", "host-mac= takes six pairs"},
        {base + ",host-mac=0-1A-2B-3C-4D-5E", "host-mac= takes six pairs"},
        {base + ",flags=256", "flags= takes a number from 0 to 255, not \"256\""},
        {base + ",params=x", "params= takes a number from 0 to 255"},
    };
    for (const Case& c : cases) {
        const ParsedReader parsed = ParseReaderDefinition(c.text);
        // A refusal yields no reader at all, not one filled in up to the bad item.
        EXPECT_FALSE(parsed.reader) << c.text;
        EXPECT_NE(parsed.error.find(c.message), std::string::npos)
            << c.text << ": " << parsed.error;
    }
}

}  // namespace
}  // namespace t55::sim
