// The real t55sim site as a child process, for the tests that talk to it over sockets.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "protocol/Conventions.h"

namespace t55::testing {

// The write guard the site tests start their readers with (--write-guard).
inline constexpr protocol::WriteGuard kGuard{0x11, 0x22, 0x33, 0x44};
inline constexpr const char* kGuardText = "11223344";

// The real t55sim site, its output and errors on pipes; its standard input a pipe of the
// test's with Input::Pipe, for the site's input lines.
class SiteProcess : public ChildProcess {
public:
    explicit SiteProcess(std::vector<std::string> args, Input input = Input::None)
        : ChildProcess(T55SIM_PATH, WithCommand(std::move(args)), input) {}

    // Stops the site and expects it to end well: exit code 0, nothing on standard error and,
    // with `nothingUnread`, no output left that the test did not read.
    void StopCleanly(bool nothingUnread = true) {
        Signal(SIGTERM);
        EXPECT_EQ(Wait(), 0);
        if (nothingUnread) {
            EXPECT_EQ(RestOfOutput(), "");
        }
        EXPECT_EQ(Errors(), "");
    }

private:
    static std::vector<std::string> WithCommand(std::vector<std::string> args) {
        args.insert(args.begin(), "site");
        return args;
    }
};

// A site that reads input lines from the test.
class InputSite : public SiteProcess {
public:
    explicit InputSite(std::vector<std::string> args) : SiteProcess(std::move(args), Input::Pipe) {}
};

}  // namespace t55::testing

// Starts a site and reads its listening line; the test stops at once if that line is missing.
#define START_SITE(name, ...)                                                \
    ::t55::testing::SiteProcess name(std::vector<std::string>{__VA_ARGS__}); \
    const std::optional<nlohmann::json> name##Listening = name.ReadJson();   \
    ASSERT_TRUE(name##Listening&& name##Listening->contains("listening"))    \
        << (name##Listening ? name##Listening->dump() : "no line")
