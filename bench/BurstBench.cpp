// How the whole console keeps up with a burst of swipes: datagrams from a socket on loopback
// into the real endpoint and main window (offscreen), one acknowledgement back for each.
// Prints, per burst size, how long the burst took and how many acknowledgements came back, with
// the traffic log's window closed and then open and filtering, side by side; then the same for a
// search answered by a whole site at once: how long until every reader is listed, and what one
// repaint of the list costs with that many rows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "net/QtUdpEndpoint.h"
#include "protocol/Codes.h"
#include "sim/ReaderDiscovery.h"
#include "sim/ReaderReports.h"
#include "ui/MainWindow.h"
#include "ui/TrafficLogWindow.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

std::uint16_t PortOf(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// The real endpoint on a port of our own: the console's 39169 may be in use on this host, and
// the acknowledgements must come back to the bench's socket, not to port 39169.
class BenchEndpoint final : public t55::net::UdpEndpoint {
public:
    BenchEndpoint(std::uint16_t listenPort, std::uint16_t replyPort)
        : listenPort_(listenPort), replyPort_(replyPort) {
        real_.SetReceiveCallback([this](std::span<const std::uint8_t> datagram,
                                        const t55::net::Sender& from) { Deliver(datagram, from); });
        real_.SetDropCallback([this](std::span<const std::uint8_t> datagram, std::size_t size,
                                     const t55::net::Sender& from, t55::net::ReceiveDrop why) {
            NotifyDrop(datagram, size, from, why);
        });
        // The batches the real endpoint reads are the session's, so the window shows a burst
        // as the console does.
        real_.SetBatchCallback([this](bool starting) { NotifyBatch(starting); });
    }
    t55::net::OpenResult OpenEndpoint(std::uint16_t, std::string* message) override {
        return real_.OpenEndpoint(listenPort_, message);
    }
    void BindToAdapter(const std::string&) override {}
    using t55::net::UdpEndpoint::SendDatagram;
    void SendDatagram(const t55::core::Ipv4Address& address, std::uint16_t,
                      std::span<const std::uint8_t> bytes) override {
        real_.SendDatagram(address, replyPort_, bytes);
    }
    // The bench's readers live on loopback, where the real endpoint sends no reply: the
    // acknowledgements go the commands' way instead.
    t55::net::ReplyOutcome SendReply(const std::string& address, std::uint16_t,
                                     std::span<const std::uint8_t> bytes) override {
        real_.SendDatagram(address, replyPort_, bytes);
        return t55::net::ReplyOutcome::Sent;
    }
    int ReceiveBuffer() const { return real_.ReceiveBufferBytes(); }

private:
    t55::net::QtUdpEndpoint real_;
    std::uint16_t listenPort_;
    std::uint16_t replyPort_;
};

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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);

    const int readers = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in local = Loopback(0);
    bind(readers, reinterpret_cast<sockaddr*>(&local), sizeof local);
    int wanted = 16 * 1024 * 1024;
    if (setsockopt(readers, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0) {
        setsockopt(readers, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    }
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local);
    const std::uint16_t consolePort = PortOf(probe);
    close(probe);

    SilentPrompter prompter;
    auto endpoint = std::make_unique<BenchEndpoint>(consolePort, PortOf(readers));
    const BenchEndpoint& bench = *endpoint;
    t55::ui::MainWindowServices services;
    services.endpoint = std::move(endpoint);
    services.prompter = &prompter;
    t55::ui::MainWindow form(std::move(services));
    form.show();
    QApplication::processEvents();
    std::printf("console receive buffer: %d bytes\n", bench.ReceiveBuffer());

    const sockaddr_in console = Loopback(consolePort);
    std::uint16_t sequence = 0;
    // One burst through the console: datagrams per second until every one was acknowledged.
    const auto runBurst = [&](int burst, int& acked) {
        std::vector<Bytes> swipes;
        swipes.reserve(static_cast<std::size_t>(burst));
        for (int i = 0; i < burst; ++i) {
            swipes.push_back(t55::sim::EncodeCardSwipe(
                t55::protocol::ToByte(t55::protocol::ReportCode::CardSwipe),
                {{127, 0, 0, 1}, 1, ++sequence}, static_cast<std::uint32_t>(i)));
        }
        QElapsedTimer clock;
        clock.start();
        acked = 0;
        std::size_t next = 0;
        std::uint8_t buffer[64];
        // Keep the console's queue filled while it works, as a site full of readers would.
        while (acked < burst && clock.elapsed() < 20000) {
            for (int n = 0; n < 256 && next < swipes.size(); ++n, ++next) {
                sendto(readers, swipes[next].data(), swipes[next].size(), 0,
                       reinterpret_cast<const sockaddr*>(&console), sizeof console);
            }
            QApplication::processEvents();
            while (recv(readers, buffer, sizeof buffer, 0) > 0) {
                ++acked;
            }
            if (next == swipes.size() && acked < burst) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
        }
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        return burst / (ms / 1000.0);
    };

    // The log window as an operator watching one reader's swipes would have it: open, following
    // the latest rows, filtered by address and kind.
    form.openTrafficLog();
    auto* const logWindow = form.findChild<t55::ui::TrafficLogWindow*>();
    logWindow->setReaderFilter(QStringLiteral("127.0.0.1"));
    logWindow->setKindFilter(QStringLiteral("card-swipe"));
    logWindow->hide();
    QApplication::processEvents();

    std::printf("%8s %16s %16s %8s %10s\n", "burst", "closed (dgram/s)", "log open (dgram/s)",
                "open %", "acked");
    for (const int burst : {1000, 5000, 20000, 50000}) {
        // Closed and open in turns, the best of three each, so that a passing load on the host
        // does not land on one side only.
        double closed = 0;
        double open = 0;
        int ackedClosed = 0;
        int ackedOpen = 0;
        for (int round = 0; round < 3; ++round) {
            logWindow->hide();
            QApplication::processEvents();
            closed = std::max(closed, runBurst(burst, ackedClosed));
            logWindow->show();
            QApplication::processEvents();
            open = std::max(open, runBurst(burst, ackedOpen));
        }
        logWindow->hide();
        std::printf("%8d %16.0f %16.0f %7.1f%% %5d/%-5d\n", burst, closed, open,
                    100.0 * open / closed, ackedClosed, ackedOpen);
    }
    // Filtering anew over a full log, as the operator changing a filter waits for it.
    std::printf("\n%10s %14s %14s %14s\n", "entries", "address (ms)", "kind (ms)", "text (ms)");
    logWindow->show();
    QApplication::processEvents();
    const auto timed = [](const auto& step) {
        QElapsedTimer clock;
        clock.start();
        step();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    logWindow->setKindFilter(QString());
    const double byAddress =
        timed([&] { logWindow->setReaderFilter(QStringLiteral("127.0.0.2")); });
    logWindow->setReaderFilter(QString());
    const double byKind = timed([&] { logWindow->setKindFilter(QStringLiteral("keypad")); });
    logWindow->setKindFilter(QString());
    const double byText = timed([&] { logWindow->setSearchText(QStringLiteral("no such text")); });
    std::printf("%10zu %14.1f %14.1f %14.1f\n", form.session().traffic().size(), byAddress, byKind,
                byText);
    logWindow->setSearchText(QString());
    logWindow->hide();
    form.session().traffic().clear();

    // A search answered by every reader of a site at once, from many addresses, all new rows.
    std::printf("\n%8s %12s %14s %10s %14s\n", "readers", "time (ms)", "answers/s", "listed",
                "repaint (ms)");
    QTableView* const list = form.controls().readerView;
    for (const std::size_t site : {1000U, 3000U, 10000U}) {
        form.clearReaderList();
        t55::sim::GeneratorOptions options;
        options.firstAddress = {10, 1, 0, 2};
        std::vector<Bytes> answers;
        for (const auto& reader : t55::sim::GenerateReaders(site, options)) {
            answers.push_back(t55::sim::EncodeOwnReport(reader));
        }
        QElapsedTimer clock;
        clock.start();
        std::size_t next = 0;
        while (form.readers().Size() < site && clock.elapsed() < 20000) {
            for (int n = 0; n < 256 && next < answers.size(); ++n, ++next) {
                sendto(readers, answers[next].data(), answers[next].size(), 0,
                       reinterpret_cast<const sockaddr*>(&console), sizeof console);
            }
            QApplication::processEvents();
            if (next == answers.size() && form.readers().Size() < site) {
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            }
        }
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QElapsedTimer paint;
        paint.start();
        list->scrollToBottom();
        list->viewport()->repaint();
        const double paintMs = static_cast<double>(paint.nsecsElapsed()) / 1e6;
        std::printf("%8zu %12.1f %14.0f %10zu %14.2f\n", site, ms,
                    static_cast<double>(site) / (ms / 1000.0), form.readers().Size(), paintMs);
    }
    close(readers);
    return 0;
}
