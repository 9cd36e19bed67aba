// Times as the tools print and read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/TimeText.h"

namespace t55::tools {

// The formats are the ones every program here writes.
using core::LocalOffsetTextOfMs;
using core::OffsetTextOfMs;
using core::UtcText;
using core::UtcTextOfMs;

// A moment as people and other programs write it, in milliseconds since the epoch: ISO 8601
// ("2026-12-24T18:33:36", a space for the T, seconds and a fraction optional) with Z or an
// offset (+08:00, +0800, +08), in local time when it has none; or a plain date
// ("2026-12-24"), its local midnight. nullopt for any other text or a field out of range.
std::optional<std::int64_t> ParseTimeText(std::string_view text);

}  // namespace t55::tools
