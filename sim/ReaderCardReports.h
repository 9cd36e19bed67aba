// The card data reports a reader sends on its own: sector data (SectorData), the result of
// reading a card area (CardAreaRead), of changing an area's password or writing its data
// (CardAreaUpdate), and the blocks read from a T55x7 card (CardBlocks).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/ReaderCard.h"
#include "sim/ReaderDiscovery.h"

namespace t55::sim {

// The blocks a CardBlocks report carries, as its flags: bit n page-0 block n, bit 8 + n page-1
// block n. They are the read setting's blocks, or page-1 blocks 1 and 2 without a setting. Page-1
// blocks the card's type lacks are left out, and so are the page-0 blocks of a card in password
// mode unless the setting reads with the card's password.
std::uint16_t CardBlocksFlags(const VirtualCard& card, const std::optional<ReadSetting>& setting);

// CardBlocks: the common header with `sequence`, the flags, the divider ratio, the card number and
// the blocks of the flags, page 0 first, ascending.
std::vector<std::uint8_t> EncodeCardBlocksReport(const VirtualReader& reader,
                                                 std::uint16_t sequence, const VirtualCard& card,
                                                 const std::optional<ReadSetting>& setting);

// SectorData: the common header with `sequence`, total, first index and count of sectors, the card
// serial (`card`, low byte first, so the console shows it as eight digits most significant
// first) and `data` as given.
std::vector<std::uint8_t> EncodeSectorDataReport(const VirtualReader& reader,
                                                 std::uint16_t sequence, std::uint8_t total,
                                                 std::uint8_t first, std::uint8_t count,
                                                 std::uint32_t card,
                                                 std::span<const std::uint8_t> data);

// CardAreaRead, 62 bytes: one area returned, its number, result code and 48 bytes of data (`data`
// is cut or filled with zeros to 48).
std::vector<std::uint8_t> EncodeCardAreaReadReport(const VirtualReader& reader, std::uint32_t card,
                                                   std::uint8_t area, std::uint8_t result,
                                                   std::span<const std::uint8_t> data);

// CardAreaUpdate, 15 bytes: `kind` (areaUpdate::kPasswordChanged or kDataWritten) in byte 1, the
// address at 2, the machine number and a zero in the bytes the console does not read, then card,
// area and result code.
std::vector<std::uint8_t> EncodeCardAreaUpdateReport(const VirtualReader& reader, std::uint8_t kind,
                                                     std::uint32_t card, std::uint8_t area,
                                                     std::uint8_t result);

}  // namespace t55::sim
