// The real t55sim site as a child process, for the tests that talk to it over sockets.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace t55::testing {

// The real t55sim site, its output and errors on pipes, no input.
class SiteProcess : public ChildProcess {
public:
    explicit SiteProcess(std::vector<std::string> args)
        : ChildProcess(T55SIM_PATH, WithCommand(std::move(args)), Input::None) {}

private:
    static std::vector<std::string> WithCommand(std::vector<std::string> args) {
        args.insert(args.begin(), "site");
        return args;
    }
};

}  // namespace t55::testing

// Starts a site and reads its listening line; the test stops at once if that line is missing.
#define START_SITE(name, ...)                                                \
    ::t55::testing::SiteProcess name(std::vector<std::string>{__VA_ARGS__}); \
    const std::optional<nlohmann::json> name##Listening = name.ReadJson();   \
    ASSERT_TRUE(name##Listening&& name##Listening->contains("listening"))    \
        << (name##Listening ? name##Listening->dump() : "no line")
