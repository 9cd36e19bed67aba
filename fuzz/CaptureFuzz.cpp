// Fuzz target: arbitrary bytes as a capture file (pcap or pcapng, read by libpcap) through
// t55ctl decode --pcap: the link layers, the IPv4 and UDP headers, the direction of each
// datagram, its dissection and the console's dispatch, one console state for the whole file.
// The file is a memfd that every input rewrites, so that nothing touches the disk.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tools/common/Capture.h"
#include "tools/t55ctl/Decode.h"

namespace {

int g_file = -1;
std::string g_path;
std::string g_config;

void Require(bool holds, unsigned line = __builtin_LINE()) {
    if (!holds) {
        std::fprintf(stderr, "CaptureFuzz.cpp:%u: check failed\n", line);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Commands that carry the write guard read it from the settings file unless --write-guard
    // gives it: a folder of our own, never the user's.
    char folder[] = "/tmp/t55-fuzz-capture-XXXXXX";
    Require(mkdtemp(folder) != nullptr);
    g_config = folder;
    setenv("XDG_CONFIG_HOME", folder, 1);
    setenv("HOME", folder, 1);
    setenv("TZ", "UTC", 1);
    g_file = memfd_create("capture", 0);
    Require(g_file >= 0);
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    std::atexit([] { std::filesystem::remove_all(g_config); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Require(ftruncate(g_file, 0) == 0);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n =
            pwrite(g_file, data + written, size - written, static_cast<off_t>(written));
        Require(n > 0);
        written += static_cast<std::size_t>(n);
    }

    // An odd-sized file is decoded with the guard from the settings file, an even one with it
    // given, so that both ways of knowing it are taken.
    std::vector<std::string> args{"decode", "--pcap", g_path};
    if (size % 2 == 0) {
        args.insert(args.end(), {"--write-guard", "13579bdf"});
    }
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = t55::ctl::Decode(args, in, out, err);
    // 0 read to the end, 2 a file that cannot be read (after what came before it).
    Require(code == 0 || code == 2);

    // The reader itself: datagrams of the port only, in frame order, each one's bytes as the
    // file holds them; notes for frames that are there.
    constexpr std::uint16_t kPort = 39169;
    const std::span<const std::uint8_t> file(data, size);
    std::vector<nlohmann::json> datagrams;  // what decode must say of each
    std::size_t lastFrame = 0;
    std::size_t frames = 0;
    bool unreadable = false;
    try {
        frames = t55::tools::ReadCapture(
            g_path, kPort,
            [&](const t55::tools::CapturedDatagram& datagram) {
                Require(datagram.sourcePort == kPort || datagram.destinationPort == kPort);
                Require(datagram.frame > lastFrame);
                Require(datagram.payload.size() <= 65535 - 28);
                Require(std::search(file.begin(), file.end(), datagram.payload.begin(),
                                    datagram.payload.end()) != file.end());
                lastFrame = datagram.frame;
                const auto dotted = [](const std::array<std::uint8_t, 4>& a) {
                    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." +
                           std::to_string(a[2]) + "." + std::to_string(a[3]);
                };
                datagrams.push_back({{"frame", datagram.frame},
                                     {"from", dotted(datagram.source)},
                                     {"sport", datagram.sourcePort},
                                     {"to", dotted(datagram.destination)},
                                     {"dport", datagram.destinationPort},
                                     {"bytes", datagram.payload.size()}});
            },
            [&](const t55::tools::CaptureNote& note) {
                Require(note.frame > 0 && note.frame >= lastFrame && !note.text.empty());
            });
        Require(frames >= lastFrame);
    } catch (const t55::tools::CaptureError& e) {
        Require(!e.Reason().empty());
        unreadable = true;
    }
    Require(unreadable == (code == 2));

    // decode prints one JSON object for each of them, with its frame, its ends and its code.
    std::istringstream lines(out.str());
    std::size_t printed = 0;
    for (std::string line; std::getline(lines, line); ++printed) {
        const auto decoded = nlohmann::json::parse(line, nullptr, false);
        Require(decoded.is_object() && decoded.contains("code") && decoded.contains("effects") &&
                printed < datagrams.size());
        const nlohmann::json& datagram = datagrams[printed];
        for (const char* key : {"frame", "from", "sport", "to", "dport"}) {
            Require(decoded.value(key, nlohmann::json()) == datagram[key]);
        }
        Require(decoded["code"].get<std::string>().size() ==
                (datagram["bytes"].get<std::size_t>() == 0 ? 0U : 2U));
    }
    Require(printed == datagrams.size());
    // Every message names the file, and a failure ends with one.
    const std::string errors = err.str();
    std::istringstream messages(errors);
    for (std::string line; std::getline(messages, line);) {
        Require(line.starts_with("t55ctl: " + g_path + ": "));
    }
    Require(code == 0 || !errors.empty());
    return 0;
}
