// JSON form of decoded datagrams.
#include "protocol/EffectJson.h"

#include <type_traits>

#include "core/HexText.h"

namespace t55::protocol {

using nlohmann::json;

// Builds the JSON line for a decoded datagram from the inside out: DispatchedToLine serializes
// what DispatchedToJson returns, and that calls EffectToJson for each effect, keeping their order.
// The branch is picked at compile time from the type the variant holds, and no state is kept
// between calls.
json EffectToJson(const Effect& effect) {
    return std::visit(
        [](const auto& e) -> json {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ReportEffect>) {
                // The double braces matter: a list of string-led pairs becomes an object, while a
                // single pair would become a two-element array.
                return {{"report", e.text}};
            } else if constexpr (std::is_same_v<E, CardEffect>) {
                return {{"card", e.text}};
            } else if constexpr (std::is_same_v<E, DataEffect>) {
                return {{"data", e.text}};
            } else if constexpr (std::is_same_v<E, StatusEffect>) {
                return {{"status", e.text}};
            } else if constexpr (std::is_same_v<E, ClockEffect>) {
                return {{"clock", e.fields}};
            } else if constexpr (std::is_same_v<E, ReaderEffect>) {
                return {{"reader", e.columns}};
            } else if constexpr (std::is_same_v<E, MessageEffect>) {
                return {{"message", e.text}};
            } else {
                // Stops the build when Effect gains an alternative without a branch above.
                static_assert(std::is_same_v<E, SendEffect>);
                return {
                    {"send",
                     {{"to", e.address}, {"port", e.port}, {"hex", core::BytesToHex(e.bytes)}}}};
            }
        },
        effect);
}

json DispatchedToJson(const Dispatched& dispatched) {
    std::string code;
    if (dispatched.code) {
        core::AppendHexByte(code, *dispatched.code, core::HexCase::Lower);
    }
    // An explicit array makes an empty list print as []; a default-constructed value would print
    // as null.
    json effects = json::array();
    for (const Effect& effect : dispatched.effects) {
        effects.push_back(EffectToJson(effect));
    }
    return {{"code", code}, {"effects", std::move(effects)}};
}

std::string DispatchedToLine(const Dispatched& dispatched) {
    // Texts are built as UTF-8 by the decoders; replacing rather than throwing keeps a line
    // coming out even if one ever were not.
    return DispatchedToJson(dispatched).dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace t55::protocol
