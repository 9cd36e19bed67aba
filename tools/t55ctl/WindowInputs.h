// What a window command reads besides the texts it is given: the keys, from --write-guard or the
// settings file, and the window's start text for a field that no option fills.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/Validation.h"
#include "protocol/Conventions.h"
#include "protocol/Requests.h"
#include "settings/KeySettings.h"
#include "tools/common/CommandArgs.h"

namespace t55::ctl {

// Where the keys come from: --write-guard when given, else the settings file, which is read at
// most once and only when the command needs a value from it; its warnings go to `err`.
class Keys {
public:
    Keys(std::optional<protocol::WriteGuard> given, std::ostream& err)
        : given_(given), err_(&err) {}

    protocol::WriteGuard Guard() { return given_ ? *given_ : File().writeGuard; }
    std::string AdminPassword() { return File().adminPassword; }
    // The start text of the card password fields.
    std::string CardPassword() { return File().cardPassword; }

private:
    const settings::KeySettings& File() {
        if (!file_) {
            file_ = tools::LoadKeysTelling("t55ctl", *err_);
        }
        return *file_;
    }

    std::optional<protocol::WriteGuard> given_;
    std::ostream* err_;
    std::optional<settings::KeySettings> file_;
};

// Builds one window command from its options and the addressing line.
using Build =
    std::function<protocol::Request(const tools::ParsedArgs&, const core::Addressing&, Keys& keys)>;

// The option's text, or the window's start text of its field.
inline std::string Text(const tools::ParsedArgs& parsed, std::string_view name,
                        std::string_view start) {
    return parsed.Option(name).value_or(std::string(start));
}

}  // namespace t55::ctl
