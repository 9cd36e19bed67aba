// What the card panel says about a configuration block (block 0) in the window's language: the
// line that tells what a typed value means, and the warning before a block that may lock a card
// out is written.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/T55x7Config.h"

namespace t55::ui {

// The block a typed value stands for: exactly eight hexadecimal digits, or nullopt.
std::optional<std::uint32_t> typedConfigBlock(const QString& text);

// The fields of a block in one line, "RF/32 · 曼彻斯特 · 块0–7 · 无密码 · 终止符".
QString configMeaning(const core::T55x7Config& config);
// The line for a typed value: its meaning, or a short word on why it has none yet.
QString typedConfigMeaning(const QString& text);

// The name of a modulation as the window shows it.
QString modulationText(core::T55x7Modulation modulation);

// The Yes/No question to ask before `block` is written, or nullopt when writing it risks nothing.
// `initialPassword` is whether the panel's initial-password option goes with the write.
struct ConfigWriteWarning {
    QString caption;
    QString text;
    bool operator==(const ConfigWriteWarning&) const = default;
};
std::optional<ConfigWriteWarning> configWriteWarning(std::uint32_t block, bool initialPassword);

}  // namespace t55::ui
