// What a reader sends on its own: card-swipe, keypad, query-answer and card-leave reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Ipv4Address.h"

namespace t55::sim {

// Bytes 1 to 8 of every report: who sends it and which of its packets this is.
struct ReaderHeader {
    core::Ipv4Address address;  // the reader's own, first octet first as the report carries it
    std::uint16_t machineNo = 0;
    std::uint16_t sequence = 0;
};

// A count byte carries the number of keys or card bytes, so no report can hold more.
inline constexpr std::size_t kMaxReportItems = 255;

// Each encoder returns the report at its exact length and throws std::invalid_argument for a
// code outside its own kind, or for more than kMaxReportItems keys or card bytes: a virtual
// reader that sent a report the console would read differently would test nothing.

// CardSwipeOld (14 bytes, the card one byte later than in the others), CardSwipe or CardSwipe16
// (13 bytes). The card number goes out low byte first, so 0x0B5F2E9C is shown as 0B5F2E9C by the
// console.
std::vector<std::uint8_t> EncodeCardSwipe(std::uint8_t code, const ReaderHeader& header,
                                          std::uint32_t cardNumber);

// KeypadOld or Keypad: one byte per key, in the order pressed.
std::vector<std::uint8_t> EncodeKeypad(std::uint8_t code, const ReaderHeader& header,
                                       std::span<const std::uint8_t> keys);

// QueryAnswerOld or QueryAnswer: without a card the answer says so (flag 0, no card bytes); with
// one, its bytes in the order sent (low byte first). An empty card is a card of zero bytes, not "no
// card".
std::vector<std::uint8_t> EncodeQueryAnswer(std::uint8_t code, const ReaderHeader& header,
                                            std::optional<std::span<const std::uint8_t>> card);

// CardLeaveOld or CardLeave: the card bytes in the order sent.
std::vector<std::uint8_t> EncodeCardLeave(std::uint8_t code, const ReaderHeader& header,
                                          std::span<const std::uint8_t> card);

// Whether `datagram` is exactly the 9-byte acknowledgement of `report`: Ack, then bytes 1 to 8
// of the report. Report bytes past its end count as 0, as the console reads them, so a reader
// that sent a truncated report still recognises the console's answer to it.
bool IsAckFor(std::span<const std::uint8_t> report, std::span<const std::uint8_t> datagram);

}  // namespace t55::sim
