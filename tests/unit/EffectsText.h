// Decoded effects written out, so that a test's mismatch shows both lists.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <variant>

#include "GoldenBytes.h"
#include "protocol/ConsoleState.h"
#include "protocol/Dispatch.h"
#include "protocol/Effects.h"

namespace t55::testing {

using protocol::CardEffect;
using protocol::DataEffect;
using protocol::Effect;
using protocol::Effects;
using protocol::MessageEffect;
using protocol::ReportEffect;
using protocol::SendEffect;
using protocol::StatusEffect;

// The effects as text, for failure messages.
inline std::string Describe(const Effects& effects) {
    std::string text;
    for (const Effect& effect : effects) {
        std::visit(
            [&text](const auto& e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, SendEffect>) {
                    text += "\n  send to " + e.address + ":" + std::to_string(e.port) + " " +
                            HexOf(e.bytes);
                } else if constexpr (std::is_same_v<T, ReportEffect>) {
                    text += "\n  report: " + e.text;
                } else if constexpr (std::is_same_v<T, CardEffect>) {
                    text += "\n  card: " + e.text;
                } else if constexpr (std::is_same_v<T, DataEffect>) {
                    text += "\n  data: " + e.text;
                } else if constexpr (std::is_same_v<T, StatusEffect>) {
                    text += "\n  status: " + e.text;
                } else if constexpr (std::is_same_v<T, MessageEffect>) {
                    text += "\n  message: " + e.text;
                } else {
                    text += "\n  other effect";
                }
            },
            effect);
    }
    return text;
}

// Effects compared with both lists written out on a mismatch.
inline ::testing::AssertionResult SameEffects(const Effects& got, const Effects& want) {
    if (got == want) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "got:" << Describe(got) << "\nwant:" << Describe(want);
}

// A CardBuffer with something in every byte, so that any byte written shows.
inline protocol::ConsoleState MarkedState() {
    protocol::ConsoleState state;
    for (std::size_t i = 0; i < state.cardBuffer.size(); ++i) {
        state.cardBuffer[i] = static_cast<std::uint8_t>(i * 7U + 3U);
    }
    return state;
}

// The datagram through the dispatcher over a marked CardBuffer: it gives `expected` and leaves
// the buffer as it was.
inline void ExpectEffectsAndCardBufferKept(const std::vector<std::uint8_t>& datagram,
                                           const protocol::DecodeInputs& inputs,
                                           const Effects& expected) {
    protocol::ConsoleState state = MarkedState();
    const protocol::CardBuffer before = state.cardBuffer;
    const protocol::Dispatched result = protocol::DispatchDatagram(datagram, state, inputs);
    if (!datagram.empty()) {
        EXPECT_EQ(result.code, datagram[0]);
    }
    EXPECT_TRUE(SameEffects(result.effects, expected));
    EXPECT_EQ(state.cardBuffer, before);
}

}  // namespace t55::testing
