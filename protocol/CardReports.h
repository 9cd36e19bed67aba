// Card-swipe, keypad, query-answer and card-leave reports, and the acknowledgement cmdAck.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "protocol/ConsoleState.h"
#include "protocol/Conventions.h"
#include "protocol/Effects.h"
#include "protocol/ReceiveBuffer.h"

namespace t55::protocol {

// Field offsets of the reports (after the common 9-byte header).
namespace card_report {
inline constexpr std::size_t kSwipeCard = 9;       // CardSwipe, CardSwipe16: 4 card bytes
inline constexpr std::size_t kSwipeCardOld = 10;   // CardSwipeOld: 4 card bytes, after byte 9
inline constexpr std::size_t kKeyCount = 9;        // keypad: number of keys k
inline constexpr std::size_t kKeys = 10;           // keypad: k key bytes
inline constexpr std::size_t kCardFlag = 9;        // query answer: 0 = no card number
inline constexpr std::size_t kCardByteCount = 10;  // query answer, card leave: m
inline constexpr std::size_t kCardBytes = 11;      // query answer, card leave: m card bytes
inline constexpr std::size_t kMaxCardBytes = 10;   // at most this many reach CardBuffer
}  // namespace card_report

inline constexpr std::size_t kAckSize = 9;

// cmdAck: CommandCode::Ack followed by bytes 1 to 8 of the report, unchanged.
std::array<std::uint8_t, kAckSize> BuildAck(const ReceiveBuffer& report);
// Appends the acknowledgement of a report, sent to the address the report carries at `port`.
void Acknowledge(const ReceiveBuffer& buffer, const ReportHeader& header, std::uint16_t port,
                 Effects& out);

// Card number texts of CardBuffer[0..3]: the 32-bit form (10 digits, zero-padded), the 16-bit
// form of CardSwipe16 (5 digits) and the hexadecimal form for the card-number field (most
// significant byte first).
std::string CardNumber32Text(const CardBuffer& card);
std::string CardNumber16Text(const CardBuffer& card);
std::string CardHexText(const CardBuffer& card);

// Key bytes as the keypad line shows them: each the one character whose code point is its value.
std::string KeysText(std::span<const std::uint8_t> keys);

// Decoders of the report families, each appending its effects in the order the console
// performs them.
void DecodeCardSwipe(const ReceiveBuffer& buffer, ConsoleState& state, const DecodeInputs& inputs,
                     Effects& out);
void DecodeKeypad(const ReceiveBuffer& buffer, const DecodeInputs& inputs, Effects& out);
void DecodeQueryAnswer(const ReceiveBuffer& buffer, ConsoleState& state, Effects& out);
void DecodeCardLeave(const ReceiveBuffer& buffer, ConsoleState& state, const DecodeInputs& inputs,
                     Effects& out);

}  // namespace t55::protocol
