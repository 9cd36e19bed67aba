// A whole site answering one search at once, into the real window (offscreen) through its real
// endpoint on port 39169: how long after the last answer arrives every reader is listed, and the
// longest the window's event loop went without turning meanwhile (what an operator clicking
// then would wait for). The answers come from a thread of this program over loopback, each
// reader's at its own address, back to back as fast as the socket takes them.
//
// Needs port 39169 free: the benchmark's driver runs it inside the test namespaces.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/QtUdpEndpoint.h"
#include "sim/ReaderDiscovery.h"
#include "ui/MainWindow.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kConsolePort = 39169;

class SilentPrompter final : public t55::ui::Prompter {
public:
    void showMessage(QWidget*, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", text.toStdString().c_str());
    }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }
    void showError(QWidget*, const QString& text) override {
        std::fprintf(stderr, "error: %s\n", text.toStdString().c_str());
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Datagrams the kernel dropped at the console's socket for want of room, since it was opened.
long long KernelDrops() {
    std::ifstream table("/proc/net/udp");
    std::string line;
    char port[8];
    std::snprintf(port, sizeof port, ":%04X", kConsolePort);
    while (std::getline(table, line)) {
        const auto local = line.find(':', line.find(':') + 1);
        if (local == std::string::npos || line.compare(local, 5, port) != 0) {
            continue;
        }
        std::istringstream fields(line);
        std::string field;
        std::string drops;
        while (fields >> field) {
            drops = field;
        }
        return std::atoll(drops.c_str());
    }
    return -1;
}

struct Round {
    std::size_t listed = 0;
    double sendingMs = 0;     // first answer sent to last answer sent
    double afterLastMs = -1;  // last answer sent to every reader listed; -1 when they never were
    double worstGapMs = 0;    // the longest time between two turns of the event loop
    long long drops = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    std::size_t readers = 10000;
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--readers") {
            readers = static_cast<std::size_t>(std::max(1L, std::atol(argv[i + 1])));
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else {
            std::fprintf(stderr, "usage: t55_bench_search_burst [--readers N] [--rounds N]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);

    SilentPrompter prompter;
    t55::ui::MainWindowServices services;
    services.endpoint = std::make_unique<t55::net::QtUdpEndpoint>();
    services.prompter = &prompter;
    t55::ui::MainWindow form(std::move(services));
    form.show();
    QApplication::processEvents();
    if (form.startupFailed()) {
        std::fprintf(stderr, "t55_bench_search_burst: the window could not open port %u\n",
                     kConsolePort);
        return 3;
    }
    const QAbstractItemModel* const listed = form.controls().readerView->model();

    t55::sim::GeneratorOptions generator;
    generator.firstAddress = {10, 56, 0, 2};
    std::vector<Bytes> answers;
    for (const auto& reader : t55::sim::GenerateReaders(readers, generator)) {
        answers.push_back(t55::sim::EncodeOwnReport(reader));
    }

    const int site = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in console{};
    console.sin_family = AF_INET;
    console.sin_port = htons(kConsolePort);
    console.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    std::printf("%8s %8s %12s %18s %16s %8s\n", "readers", "listed", "sending ms",
                "last->listed ms", "worst stall ms", "dropped");
    for (int round = 0; round < rounds; ++round) {
        form.clearReaderList();
        QApplication::processEvents();

        Round r;
        const long long dropsBefore = KernelDrops();
        std::atomic<bool> sent{false};
        Clock::time_point firstSent{};
        Clock::time_point lastSent{};
        Clock::time_point lastTurn = Clock::now();
        Clock::time_point allListed{};
        QEventLoop loop;
        // The event loop's pulse: a precise 1 ms timer. A late tick is a moment the window could
        // not have answered a click.
        QTimer pulse;
        pulse.setTimerType(Qt::PreciseTimer);
        pulse.setInterval(1);
        QObject::connect(&pulse, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            r.worstGapMs = std::max(r.worstGapMs, Ms(now - lastTurn));
            lastTurn = now;
            if (sent.load() && static_cast<std::size_t>(listed->rowCount()) >= readers) {
                allListed = now;
                loop.quit();
            }
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        pulse.start();

        std::thread answering([&] {
            firstSent = Clock::now();
            for (const Bytes& answer : answers) {
                sendto(site, answer.data(), answer.size(), 0,
                       reinterpret_cast<const sockaddr*>(&console), sizeof console);
            }
            lastSent = Clock::now();
            sent.store(true);
        });
        lastTurn = Clock::now();
        loop.exec();
        pulse.stop();
        answering.join();

        r.listed = static_cast<std::size_t>(listed->rowCount());
        r.sendingMs = Ms(lastSent - firstSent);
        if (allListed != Clock::time_point{}) {
            r.afterLastMs = Ms(allListed - lastSent);
        }
        r.drops = KernelDrops() - dropsBefore;
        std::printf("%8zu %8zu %12.1f %18.1f %16.1f %8lld\n", readers, r.listed, r.sendingMs,
                    r.afterLastMs, r.worstGapMs, r.drops);
        std::fflush(stdout);
    }
    close(site);
    return 0;
}
