// What the t55ctl tests share: a configuration folder of the test's own for the settings file,
// and joining argument lists.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "ChildProcess.h"
#include "TestSocket.h"

namespace t55::testing {

// Hexadecimal pairs written with blanks between the fields, for the reader of the test.
inline std::string H(std::string_view spaced) {
    std::string hex;
    for (const char c : spaced) {
        if (c != ' ') {
            hex += c;
        }
    }
    return hex;
}

// The WriteGuard a new settings file holds.
inline const std::string kDefaultGuard = "55aa5aa5";

inline std::vector<std::string> Joined(std::vector<std::string> first,
                                       const std::vector<std::string>& more) {
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// An environment variable set for one test, and put back after it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = getenv(name)) {
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A configuration folder given to t55ctl as XDG_CONFIG_HOME (and HOME, in case the program
// wrongly looked there), removed afterwards.
class ConfigFolder {
public:
    ConfigFolder() {
        char path[] = "/tmp/t55ctl-config-XXXXXX";
        if (mkdtemp(path) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        folder_ = path;
    }
    ~ConfigFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    Environment Variables() const {
        return {{"XDG_CONFIG_HOME", folder_.string()}, {"HOME", (folder_ / "home").string()}};
    }
    std::filesystem::path SettingsFile() const { return folder_ / "t55console" / "t55console.ini"; }
    bool Untouched() const { return std::filesystem::is_empty(folder_); }

    void WriteSettings(const std::string& text) const {
        std::filesystem::create_directories(SettingsFile().parent_path());
        std::ofstream(SettingsFile()) << text;
    }

    ProgramRun Ctl(const std::vector<std::string>& args) const { return RunCtl(args, Variables()); }
    ProgramRun Encode(const std::vector<std::string>& args) const {
        return Ctl(Joined({"encode"}, args));
    }

private:
    std::filesystem::path folder_;
};

// Each call of `calls` (a command and its options) is encoded, then sent over loopback to
// `reader`: send must print what encode printed, and exactly those bytes must arrive.
template <class Run>
void ExpectSendSendsWhatEncodePrints(const Run& ctl,
                                     const std::vector<std::vector<std::string>>& calls,
                                     TestSocket& reader) {
    const std::string port = std::to_string(reader.Port());
    for (const auto& call : calls) {
        const ProgramRun encoded = ctl(Joined({"encode"}, call));
        ASSERT_EQ(encoded.exitCode, 0) << Shown(call) << encoded.err;
        const std::string hex = encoded.out.substr(0, encoded.out.find('\n'));
        const ProgramRun sent = ctl(Joined(
            Joined({"send"}, call), {"--to", "127.0.0.1", "--port", "0", "--dest-port", port}));
        ASSERT_EQ(sent.exitCode, 0) << Shown(call) << sent.err;
        EXPECT_EQ(sent.out, "sent " + std::to_string(hex.size() / 2) +
                                " bytes to 127.0.0.1:" + port + ": " + hex + "\n")
            << Shown(call);
        const auto datagram = reader.Receive();
        ASSERT_TRUE(datagram.has_value()) << Shown(call);
        EXPECT_EQ(datagram->hex, hex) << Shown(call);
    }
}

}  // namespace t55::testing
