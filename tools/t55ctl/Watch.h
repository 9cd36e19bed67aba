// t55ctl watch: the console without its window. It binds as the console does, hands every
// datagram to the console's receive session (the dispatcher, one console state, the replies the
// window sends), keeps the reader table, and writes a line per datagram on standard output.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace t55::ctl {

// `watch [OPTIONS]` on all its arguments (args[0] is "watch"); runs until SIGINT or SIGTERM.
int Watch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// What other parts of the watch (a bridge to a broker) hook into while it runs.
class WatchHooks {
public:
    // Gets every event's JSON object (the object that --json prints), in order, as it happens.
    using EventListener = std::function<void(const nlohmann::json& event)>;
    virtual ~WatchHooks() = default;
    virtual void addEventListener(EventListener listener) = 0;
    // Runs one command as a line on standard input would, sent from the watching socket; the
    // result as RunJsonCommand gives it.
    virtual nlohmann::json runCommand(std::string_view name, const nlohmann::json& body) = 0;
};

// Called once the watch has bound and before it takes the first datagram; the hooks live until
// the watch ends. Empty by default.
void SetWatchStartHook(std::function<void(WatchHooks& hooks)> hook);

}  // namespace t55::ctl
