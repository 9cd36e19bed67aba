// One datagram of either direction taken apart into its named fields, for captures: what t55ctl
// decode prints beside the console's effects, and the names a capture dissector shows.
//
// Field keys, in the order they come (a key in [brackets] comes only when its bytes are there or
// its option says so; every "*_ok" is true or false, or null when the write guard is not known):
//
// Console to reader
//   search-readers, request-gateway-params
//                          (none)
//   beep                   machine, sound, sound_number
//   relay                  machine, action ("open", "close" or "other"), relay (0 every relay,
//                          1 to 8), duration (units of 20 ms), duration_ms, permanent
//   show-text, show-text-legacy
//                          machine, sound, sound_number, line_byte, text
//   set-standby-texts      machine, display ("two-line", "four-line" or "other"), power_on_text,
//                          standby_text, write_guard_ok
//   read-clock             machine
//   set-clock              machine, year, month, day, hour, minute, second, check_ok,
//                          write_guard_ok
//   set-admin-password     machine, password, check_ok, write_guard_ok
//   set-read-blocks        machine, use_password, password, page0, page1, write_guard_ok
//   write-config-block     machine, options, [card], [password], config, [initial_password],
//                          write_guard_ok
//   read-blocks            machine, options, [card], [password], page0, page1
//   write-blocks           machine, options, [card], [password], page0, page1, data,
//                          write_guard_ok
//   change-card-password   machine, options, [card], old_password, new_password, write_guard_ok
//   ack                    reader, machine, sequence
//   set-net-params         reader, mask, host, host_mac, gateway, gateway_mac, machine, port,
//                          serial, flags, beep_on_swipe, host_mac_auto, gateway_mac_auto, dhcp,
//                          card_leave_report, resend_index, write_guard_ok
//   set-net-params-old     reader, mask, host, machine, serial, beep_on_swipe
//   set-target-host-range  first, last, all_readers, host, host_repeated, host_mac, host_mac_auto,
//                          write_guard_ok
//   set-target-host-range-old
//                          first, last, all_readers, host, host_repeated
// Reader to console
//   reader-params          reader, mask, host, machine, serial
//   reader-gateway-params  reader, mask, port, machine, gateway, gateway_mac, host, host_mac,
//                          search_flags, host_mac_auto, gateway_mac_auto, params, beep_on_swipe,
//                          dhcp, card_leave_report, resend_index, serial
//   card-swipe, card-swipe-old, card-swipe-16
//                          reader, machine, sequence, card, card_number
//   keypad, keypad-old     reader, machine, sequence, key_count, keys
//   query-answer, query-answer-old
//                          reader, machine, sequence, has_card, [card_byte_count, card_bytes,
//                          [card, card_number]]  (the card only when has_card; card and
//                          card_number only from 4 card bytes on, fewer leave the shown number
//                          to the console's earlier cards)
//   card-leave, card-leave-old
//                          reader, machine, sequence, card_byte_count, card_bytes,
//                          [card, card_number]
//   sector-data            reader, machine, sequence, total, first, count, card, data
//   card-area-read         reader, machine, areas, card, area, result, result_text, [data]
//                          (data only for result 0)
//   card-area-update       update ("password", "data" or "other"), reader, card, area, result,
//                          result_text
//   card-blocks            reader, machine, sequence, block_flags, block_count, divider, card, data
//   write-config-result, read-blocks-result, write-blocks-result, change-password-result
//                          reader, machine, status, divider, card, [byte_count, data]
//                          (read-blocks-result only; data only for status 0)
//   set-read-blocks-result reader, machine, status
//   set-confirm            (none)
//   clock                  reader, machine, sequence, year, month, day, hour, minute, second
//
// Value forms: machine, sequence and the other numbers are JSON numbers; reader, host, mask and
// gateway are dotted decimal ("192.168.1.218"); MACs are six upper-case pairs joined by "-";
// serial is ddd-ddd-ddd-ddd; card is upper-case hexadecimal as the card-number field shows it
// (the 32-bit number most significant byte first, or the 6-byte card number first byte first);
// card_number is the report line's decimal form (10 digits, 5 for code d4); block_flags is
// 4 upper-case digits as the report line shows them; data, passwords, config and card_bytes are
// upper-case hexadecimal, first byte first; page0 and page1 are lists
// of block numbers; texts are decoded from GBK, the spaces that fill their field dropped. The
// write guard's value is never shown, only whether it is right.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/Conventions.h"

namespace t55::protocol {

enum class Direction {
    ToReader,    // a command, from the console's side
    FromReader,  // a report or a reader's answer
};

struct Dissection {
    // Byte 0; nullopt for an empty datagram.
    std::optional<std::uint8_t> code;
    // "show-text", "card-swipe", ...; empty for an unknown code or an empty datagram.
    std::string kind;
    // In datagram order. A field whose bytes the datagram does not hold is left out.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> fields;
    // What is wrong with the datagram, in words: too short for its kind, a check byte or the
    // write guard wrong, an unknown code, bytes after the end of a command.
    std::vector<std::string> problems;
};

// `guard` is the site's write guard, to judge the commands that carry one; without it their
// write_guard_ok is null.
Dissection Dissect(std::span<const std::uint8_t> datagram, Direction direction,
                   const std::optional<WriteGuard>& guard = std::nullopt);

// Whether a command of this code ends with the write guard, so that a caller can fetch the
// guard only when it needs it.
bool CarriesWriteGuard(std::uint8_t code);

// The direction of a captured datagram between `port` (the console's) and another: sent to the
// port and not from it is a command, from it and not to it a report. When both ports are the
// port, as between a console and readers that all use it, the code decides where only one
// direction has it; for a code of both directions (20 to 23, 4a, 4b, c3, d2) a datagram whose
// bytes 1 to 4 are its sender's address is a report (reports carry their reader's address
// there, commands the machine number). One too short for an address is a command only as the
// 3-byte clock request d2.
std::optional<Direction> CapturedDirection(std::uint16_t sourcePort, std::uint16_t destinationPort,
                                           std::uint16_t port,
                                           std::span<const std::uint8_t> datagram,
                                           std::span<const std::uint8_t, 4> sourceAddress);

// {"kind":..., fields..., "problems":[...]}, the fields flat in their order.
nlohmann::ordered_json DissectionToJson(const Dissection& dissection);

}  // namespace t55::protocol
