// JSON form of decoded datagrams, as t55ctl decode prints them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "protocol/Dispatch.h"
#include "protocol/Effects.h"

namespace t55::protocol {

// One effect as an object with exactly one key ("report", "card", "send", ...).
nlohmann::json EffectToJson(const protocol::Effect& effect);

// {"code":"d1","effects":[...]}: code as two lowercase hex digits ("" for an empty datagram).
nlohmann::json DispatchedToJson(const protocol::Dispatched& dispatched);

// One line of UTF-8 JSON without a line end.
std::string DispatchedToLine(const protocol::Dispatched& dispatched);

}  // namespace t55::protocol
