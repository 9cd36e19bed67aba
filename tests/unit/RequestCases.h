// Tables of built window commands: those that go out with their address, the readers' port and
// golden bytes, and those refused with the first check that failed.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "GoldenBytes.h"
#include "core/Validation.h"
#include "protocol/Requests.h"

namespace t55::testing {

struct SentCase {
    const char* name;
    protocol::Request request;
    std::string address;
    std::string bytes;  // hex, blanks allowed between fields
};

inline void ExpectSent(std::span<const SentCase> cases) {
    for (const SentCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.request.refused, std::nullopt) << c.request.refused->message;
        EXPECT_EQ(c.request.outgoing.address.Text(), c.address);
        EXPECT_EQ(c.request.outgoing.port, protocol::kReaderPort);
        EXPECT_EQ(HexOf(c.request.outgoing.bytes), Compact(c.bytes));
    }
}

struct RefusedCase {
    const char* name;
    protocol::Request request;
    core::CheckFailure failure;
};

inline void ExpectRefused(std::span<const RefusedCase> cases) {
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.refused, c.failure);
        EXPECT_EQ(c.request.outgoing, protocol::Outgoing{});
    }
}

}  // namespace t55::testing
