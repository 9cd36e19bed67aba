// Card data that readers send on their own: sector data over several datagrams (SectorData), the
// result of reading card areas (CardAreaRead), of changing an area's password or writing an
// area's data (CardAreaUpdate), and block data with valid-block flags (CardBlocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "protocol/ConsoleState.h"
#include "protocol/Effects.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// rptSectorData, after the common 9-byte header.
namespace sectorData {
inline constexpr std::size_t kTotal = 9;    // sectors of the whole transfer
inline constexpr std::size_t kFirst = 10;   // index of the first sector carried here, from 0
inline constexpr std::size_t kCount = 11;   // sectors carried here
inline constexpr std::size_t kSerial = 12;  // 4 bytes, into CardBuffer[0..3]
inline constexpr std::size_t kData = 16;    // 48 bytes a sector
inline constexpr std::size_t kSectorSize = 48;
// SectorBuffer: CardBuffer from byte 10 on, room for 16 sectors.
inline constexpr std::size_t kBufferStart = 10;
inline constexpr std::size_t kSectors = 16;
}  // namespace sectorData

// rptCardAreaRead. After byte 6 it leaves the common header.
namespace areaRead {
inline constexpr std::size_t kAreas = 7;    // how many areas the reader returned
inline constexpr std::size_t kCard = 8;     // 4 bytes, low byte first
inline constexpr std::size_t kArea = 12;    // the area whose result follows
inline constexpr std::size_t kResult = 13;  // 0 success, 12 wrong old password, else an error
inline constexpr std::size_t kData = 14;    // 48 bytes
inline constexpr std::size_t kDataSize = 48;
inline constexpr std::size_t kSize = 62;
}  // namespace areaRead

// rptCardAreaUpdate: the address sits at offset 2, behind the kind.
namespace areaUpdate {
inline constexpr std::size_t kKind = 1;
inline constexpr std::uint8_t kPasswordChanged = 0x3A;  // ':'
inline constexpr std::uint8_t kDataWritten = 0x3D;      // '='
inline constexpr std::size_t kReaderAddress = 2;
inline constexpr std::size_t kCard = 9;  // 4 bytes, low byte first
inline constexpr std::size_t kArea = 13;
inline constexpr std::size_t kResult = 14;
inline constexpr std::size_t kSize = 15;
}  // namespace areaUpdate

// rptCardBlocks, after the common 9-byte header.
namespace cardBlocks {
inline constexpr std::size_t kFlags = 9;     // 16 bits, low byte first: one set bit a block
inline constexpr std::size_t kDivider = 11;  // the card's radio divider ratio
inline constexpr std::size_t kCard = 12;     // 6 bytes, shown first byte first
inline constexpr std::size_t kData = 18;     // 4 bytes a block
}  // namespace cardBlocks

// The result codes of the area reports.
inline constexpr std::uint8_t kAreaSuccess = 0;
inline constexpr std::uint8_t kAreaWrongOldPassword = 12;

// The text sent back to the reader's display for an area report's result code. `kind` is
// areaUpdate's kind for CardAreaUpdate, nullopt for CardAreaRead.
std::string ShowResultText(std::optional<std::uint8_t> kind, std::uint8_t result);

// Decoders. CardAreaRead and CardAreaUpdate reply to the report's address at UdpPort with a
// two-line text that carries the machine number of the machine-number field; when that field
// holds no integer the reply cannot be built and they give no effect at all. CardBlocks is
// acknowledged, SectorData is not answered.
//
// A SectorData fragment is clipped to what exists: only its sectors that lie inside SectorBuffer
// and whose 48 bytes lie inside the receive buffer are copied, and a completed transfer shows at
// most the 16 sectors SectorBuffer holds.
void DecodeSectorData(const ReceiveBuffer& buffer, ConsoleState& state, Effects& out);
void DecodeCardAreaRead(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out);
void DecodeCardAreaUpdate(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out);
void DecodeCardBlocks(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out);

}  // namespace t55::protocol
