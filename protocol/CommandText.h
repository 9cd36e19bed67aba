// What a datagram the console sends asks for, in a few words, for the traffic log: the command's
// name, its main fields and where it goes. Read back from the bytes alone, so a reply and an
// operator's command are told alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "protocol/Codes.h"

namespace t55::protocol {

// The command a code byte opens, or nullopt for a byte the console never sends.
constexpr std::optional<CommandCode> CommandCodeOf(std::uint8_t code) {
    const CommandRow* row = CommandRowOf(code);
    return row != nullptr ? std::optional<CommandCode>(row->code) : std::nullopt;
}

// A sound number as the sound list shows it ("短滴一声"); "无声" for none, "声音 N" past the list.
std::string SoundName(std::uint8_t sound);

// A display text field as the display shows it, from GBK, without the spaces that fill it.
std::string DisplayedText(std::span<const std::uint8_t> field);

// "蜂鸣 短滴一声 → 10.55.0.7 机号 1": what the command asks for, to `to`. Fields the bytes are too
// short for are left out; an unknown code gives "未知命令 → ...".
std::string DescribeCommand(std::span<const std::uint8_t> bytes, std::string_view to);

}  // namespace t55::protocol
