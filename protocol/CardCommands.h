// The card commands that work on a T5557, T5567 or T5577 card lying in a reader's field -
// cmdSetReadBlocks, cmdWriteConfigBlock, cmdReadBlocks, cmdWriteBlocks, cmdChangeCardPassword -
// and what the console shows for their results.
//
// Card memory is 4-byte blocks in two pages. Page 0 has blocks 0 to 7: block 0 is the
// configuration block, block 7 holds the card password. Page 1 (blocks 1 and 2 on a T5557, 1 to 4
// on T5567 and T5577) is fixed at the factory; two bytes of block 1 and the four of block 2 make
// the 6-byte card number that restricts a command to one card.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Codes.h"
#include "protocol/Conventions.h"
#include "protocol/Effects.h"
#include "protocol/Peripherals.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// The options byte of the four card commands (WriteConfigBlock to ChangeCardPassword), at
// offset 3.
inline constexpr std::uint8_t kCardOptCardNumber = 0x01;  // 6-byte card number at offset 4
inline constexpr std::uint8_t kCardOptPassword = 0x02;    // the card's password follows
// WriteConfigBlock only: a new password follows.
inline constexpr std::uint8_t kCardOptInitialPassword = 0x08;
// Offset 3 of SetReadBlocks instead: whether the reader reads with the password.
inline constexpr std::uint8_t kReadWithPassword = 0x02;

inline constexpr std::size_t kCardNumberSize = 6;
inline constexpr std::size_t kCardPasswordSize = 4;
inline constexpr std::size_t kBlockSize = 4;
using CardNumber = std::array<std::uint8_t, kCardNumberSize>;
using CardPassword = std::array<std::uint8_t, kCardPasswordSize>;
using BlockValue = std::array<std::uint8_t, kBlockSize>;

// Where the fields of the card commands lie; the optional ones follow each other without gaps.
namespace cardCommand {
inline constexpr std::size_t kOptions = 3;
inline constexpr std::size_t kCardNumber = 4;  // when kCardOptCardNumber
}  // namespace cardCommand

namespace setReadBlocks {
inline constexpr std::size_t kFlag = 3;
inline constexpr std::size_t kPassword = 4;  // sent also when reading without it
inline constexpr std::size_t kPage0 = 8;
inline constexpr std::size_t kPage1 = 9;
inline constexpr std::size_t kGuard = 10;
inline constexpr std::size_t kSize = 14;
}  // namespace setReadBlocks

// The results of the four card commands. After byte 6 they leave the common report header: no
// sequence number, byte 7 is the status and byte 8 the divider.
namespace cardResult {
inline constexpr std::size_t kReaderAddress = 1;
inline constexpr std::size_t kMachineNo = 5;
inline constexpr std::size_t kStatus = 7;
inline constexpr std::size_t kDivider = 8;      // the card's radio divider ratio
inline constexpr std::size_t kByteCount = 9;    // card number and data bytes from 10 on
inline constexpr std::size_t kCardNumber = 10;  // 6 bytes, shown first byte first
inline constexpr std::size_t kData = 16;        // ReadBlocksResult, status 0: kByteCount - 6 bytes
inline constexpr std::size_t kSize = 16;        // without data
}  // namespace cardResult

// SetReadBlocksResult: status at offset 7, 0 for success.
namespace setReadBlocksResult {
inline constexpr std::size_t kStatus = 7;
}  // namespace setReadBlocksResult

// The inputs of one card command; each encoder reads the fields its command carries.
struct CardRequest {
    MachineBytes machine{};  // 0 addresses every reader
    // The card commands: only the card of this number.
    std::optional<CardNumber> cardNumber;
    // The card commands but ChangeCardPassword; SetReadBlocks sends it (zeros when unset).
    std::optional<CardPassword> password;
    bool usePassword = false;  // SetReadBlocks: read with the password
    // SetReadBlocks, ReadBlocks, WriteBlocks: bit n = block n, 0 to 7.
    std::uint8_t page0Mask = 0;
    std::uint8_t page1Mask = 0;    // SetReadBlocks, ReadBlocks: bit n = block n, 1 to 4
    CardPassword configuration{};  // WriteConfigBlock: the new block 0
    // WriteConfigBlock: stored with the configuration.
    std::optional<CardPassword> initialPassword;
    // WriteBlocks: 4 bytes a written block, lowest block first.
    std::vector<std::uint8_t> blockData;
    CardPassword oldPassword{};  // ChangeCardPassword
    CardPassword newPassword{};  // ChangeCardPassword
    bool operator==(const CardRequest&) const = default;
};

// cmdSetReadBlocks, 14 bytes.
std::vector<std::uint8_t> EncodeSetReadBlocks(const CardRequest& request, const WriteGuard& guard);
// cmdWriteConfigBlock, 12 to 26 bytes.
std::vector<std::uint8_t> EncodeWriteConfigBlock(const CardRequest& request,
                                                 const WriteGuard& guard);
// cmdReadBlocks, 6 to 16 bytes, no WriteGuard. Both masks as given, block 7 included.
std::vector<std::uint8_t> EncodeReadBlocks(const CardRequest& request);
// cmdWriteBlocks, 14 to 44 bytes for one to seven blocks. The page-0 mask is cut to the writable
// blocks (core::WritableBlocks: never block 0, block 7 only without a password), the page-1 mask
// is 0x00, and the data are the first 4 bytes a block of blockData (zeros where it is short).
std::vector<std::uint8_t> EncodeWriteBlocks(const CardRequest& request, const WriteGuard& guard);
// cmdChangeCardPassword, 16 or 22 bytes.
std::vector<std::uint8_t> EncodeChangeCardPassword(const CardRequest& request,
                                                   const WriteGuard& guard);

// What the console shows for a card command's result with a status: whether the report line
// replaces the report memo, and the message box (empty for none). The report memo comes first.
struct CardResultPresentation {
    bool showsLine = false;
    std::string_view message;
    bool operator==(const CardResultPresentation&) const = default;
};
CardResultPresentation PresentCardResult(std::uint8_t code, std::uint8_t status);

// The report line of a card command's result; ReadBlocksResult with status 0 adds the card data.
std::string CardResultLine(const ReceiveBuffer& buffer);

inline constexpr std::string_view kSetDoneText = "设定成功！";

// The card command results, SetReadBlocksResult and SetConfirm. None is answered.
void DecodeCardResult(const ReceiveBuffer& buffer, Effects& out);
void DecodeSetReadBlocksResult(const ReceiveBuffer& buffer, Effects& out);
void DecodeSetConfirm(Effects& out);

}  // namespace t55::protocol
