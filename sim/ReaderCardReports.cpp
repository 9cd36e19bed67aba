// Reader-side encoders of the card data reports.
#include "sim/ReaderCardReports.h"

#include <algorithm>

#include "protocol/CardData.h"
#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/LittleEndian.h"

namespace t55::sim {
namespace {

namespace header = protocol::header;

// Starts a report of `size` zero bytes and fills in the code, address, machine number and
// sequence, so a field the caller leaves alone goes out as zero. A report with data of varying
// length passes its data offset as `size`, so bytes added at the end start exactly there. `size`
// must cover the whole header, since the writes use fixed offsets.
std::vector<std::uint8_t> WithHeader(protocol::ReportCode code, const VirtualReader& reader,
                                     std::uint16_t sequence, std::size_t size) {
    std::vector<std::uint8_t> report(size, 0);
    report[header::kCode] = protocol::ToByte(code);
    std::copy(reader.address.begin(), reader.address.end(),
              report.begin() + static_cast<std::ptrdiff_t>(header::kReaderAddress));
    protocol::WriteLittleEndian(report, header::kMachineNo, 2, reader.machineNo);
    protocol::WriteLittleEndian(report, header::kSequence, 2, sequence);
    return report;
}

void Append(std::vector<std::uint8_t>& report, const Block& block) {
    report.insert(report.end(), block.begin(), block.end());
}

}  // namespace

// Example without a setting: page-1 mask 0x06 selects blocks 1 and 2, which become bits 9 and 10,
// so the result is 0x0600.
std::uint16_t CardBlocksFlags(const VirtualCard& card, const std::optional<ReadSetting>& setting) {
    // Without a setting a reader reads the card number's blocks.
    const ReadSetting chosen = setting.value_or(ReadSetting{false, {}, 0x00, 0x06});
    // Block 7 holds the password only as far as password mode is on; with the mode off the
    // setting's password does not matter. Page 1 is not subject to this test.
    const bool page0Readable =
        !PasswordMode(card) ||
        (chosen.usePassword && chosen.password == card.page0[kPasswordBlock]);
    unsigned flags = page0Readable ? chosen.page0 : 0U;
    // Stopping at the type's own count drops the blocks it lacks: a page-1 mask of 0x1E gives
    // 0x0600 for a T5557 and 0x1E00 for a card with four blocks.
    for (std::size_t block = 1; block <= Page1BlockCount(card.type); ++block) {
        if (HasBlock(chosen.page1, block)) {
            flags |= 1U << (8 + block);
        }
    }
    return static_cast<std::uint16_t>(flags);
}

std::vector<std::uint8_t> EncodeCardBlocksReport(const VirtualReader& reader,
                                                 std::uint16_t sequence, const VirtualCard& card,
                                                 const std::optional<ReadSetting>& setting) {
    namespace f = protocol::cardBlocks;
    // The same flags go into the report and steer both loops below, so the bits always match the
    // blocks that follow: 0x0600 means eight bytes of data.
    const std::uint16_t flags = CardBlocksFlags(card, setting);
    std::vector<std::uint8_t> report =
        WithHeader(protocol::ReportCode::CardBlocks, reader, sequence, f::kData);
    protocol::WriteLittleEndian(report, f::kFlags, 2, flags);
    report[f::kDivider] = DividerRatio(card);
    const protocol::CardNumber number = CardNumberOf(card);
    std::copy(number.begin(), number.end(), report.begin() + static_cast<std::ptrdiff_t>(f::kCard));
    for (std::size_t block = 0; block < kPage0Blocks; ++block) {
        if (HasBlock(flags, block)) {
            Append(report, card.page0[block]);
        }
    }
    // Running to the maximum is enough here, because CardBlocksFlags has already left out the bits
    // of blocks the type lacks. Numbering starts at 1, so block 1 is page1[0].
    for (std::size_t block = 1; block <= kMaxPage1Blocks; ++block) {
        if (HasBlock(flags, 8 + block)) {
            Append(report, card.page1[block - 1]);
        }
    }
    return report;
}

// The three sector numbers are sent as given and not compared with the length of `data`, so the
// caller has to pass values that agree.
std::vector<std::uint8_t> EncodeSectorDataReport(const VirtualReader& reader,
                                                 std::uint16_t sequence, std::uint8_t total,
                                                 std::uint8_t first, std::uint8_t count,
                                                 std::uint32_t card,
                                                 std::span<const std::uint8_t> data) {
    namespace f = protocol::sectorData;
    std::vector<std::uint8_t> report =
        WithHeader(protocol::ReportCode::SectorData, reader, sequence, f::kData);
    report[f::kTotal] = total;
    report[f::kFirst] = first;
    report[f::kCount] = count;
    protocol::WriteLittleEndian(report, f::kSerial, 4, card);
    report.insert(report.end(), data.begin(), data.end());
    return report;
}

std::vector<std::uint8_t> EncodeCardAreaReadReport(const VirtualReader& reader, std::uint32_t card,
                                                   std::uint8_t area, std::uint8_t result,
                                                   std::span<const std::uint8_t> data) {
    namespace f = protocol::areaRead;
    std::vector<std::uint8_t> report =
        WithHeader(protocol::ReportCode::CardAreaRead, reader, 0, f::kSize);
    // Has to follow WithHeader, which has just written a sequence of zero.
    report[f::kAreas] = 1;  // where the sequence number would be
    protocol::WriteLittleEndian(report, f::kCard, 4, card);
    report[f::kArea] = area;
    report[f::kResult] = result;
    // The report has a fixed size, so the copy must not run past the data field: of 50 bytes the
    // first 48 are sent, while 10 bytes leave 38 zeros from the fill.
    std::copy_n(data.begin(), std::min(data.size(), f::kDataSize),
                report.begin() + static_cast<std::ptrdiff_t>(f::kData));
    return report;
}

// Lays out its own header instead of using WithHeader, because byte 1 holds the kind here and the
// address starts at byte 2. The machine number follows the four address bytes, at 6 and 7.
std::vector<std::uint8_t> EncodeCardAreaUpdateReport(const VirtualReader& reader, std::uint8_t kind,
                                                     std::uint32_t card, std::uint8_t area,
                                                     std::uint8_t result) {
    namespace f = protocol::areaUpdate;
    std::vector<std::uint8_t> report(f::kSize, 0);
    report[0] = protocol::ToByte(protocol::ReportCode::CardAreaUpdate);
    report[f::kKind] = kind;
    std::copy(reader.address.begin(), reader.address.end(),
              report.begin() + static_cast<std::ptrdiff_t>(f::kReaderAddress));
    protocol::WriteLittleEndian(report, f::kReaderAddress + 4, 2, reader.machineNo);
    protocol::WriteLittleEndian(report, f::kCard, 4, card);
    report[f::kArea] = area;
    report[f::kResult] = result;
    return report;
}

}  // namespace t55::sim
