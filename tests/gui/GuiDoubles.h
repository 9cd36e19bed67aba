// Test doubles for the window tests: an endpoint that records what the window asks of it and
// lets a test hand it datagrams, and a prompter that records boxes and answers as scripted.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/UdpEndpoint.h"
#include "session/ReceiveSession.h"
#include "settings/KeySettings.h"
#include "ui/Facilities.h"
#include "ui/MainWindow.h"

namespace t55::testing {

// A text for failure messages and comparisons with std::string.
inline std::string Str(const QString& text) {
    return text.toStdString();
}

struct SentDatagram {
    std::string address;
    std::uint16_t port = 0;
    std::vector<std::uint8_t> bytes;
    bool reply = false;  // sent with SendReply, as a received datagram asked
};

class RecordingEndpoint final : public net::UdpEndpoint {
public:
    struct Log {
        std::vector<std::uint16_t> opens;
        std::vector<std::string> adapterBinds;
        std::vector<SentDatagram> sent;
    };

    explicit RecordingEndpoint(Log& log) : log_(log) {}

    net::OpenResult openResult = net::OpenResult::Opened;
    std::string openMessage;
    bool refuseSends = false;
    // Replies are dropped with this outcome instead of sent, as the real endpoint drops them.
    std::optional<net::ReplyOutcome> dropReplies;
    // Told of each reply as it leaves, after the reply gate let it go.
    std::function<void(const SentDatagram&)> onReply;

    net::OpenResult OpenEndpoint(std::uint16_t port, std::string* message) override {
        log_.opens.push_back(port);
        if (message != nullptr) {
            *message = openMessage;
        }
        return openResult;
    }
    void BindToAdapter(const std::string& address) override {
        log_.adapterBinds.push_back(address);
    }
    using net::UdpEndpoint::SendDatagram;
    void SendDatagram(const core::Ipv4Address& address, std::uint16_t port,
                      std::span<const std::uint8_t> bytes) override {
        if (refuseSends) {
            throw net::SendError("Network unreachable");
        }
        log_.sent.push_back({address.Text(), port, {bytes.begin(), bytes.end()}});
    }
    net::ReplyOutcome SendReply(const std::string& address, std::uint16_t port,
                                std::span<const std::uint8_t> bytes) override {
        if (refuseSends) {
            throw net::SendError("Network unreachable");
        }
        if (dropReplies) {
            return *dropReplies;
        }
        // As the real endpoint: asked last, just before the reply would leave.
        if (!RepliesMayLeave()) {
            ++counts_.repliesWithheld;
            return net::ReplyOutcome::Withheld;
        }
        log_.sent.push_back({address, port, {bytes.begin(), bytes.end()}, true});
        if (onReply) {
            onReply(log_.sent.back());
        }
        return net::ReplyOutcome::Sent;
    }
    // Datagrams read together, between one pair of batch edges; each reply leaves at once.
    void ReceiveBatch(const std::vector<std::vector<std::uint8_t>>& datagrams,
                      const net::Sender& from = {{10, 55, 0, 7}, 39169}) const {
        NotifyBatch(true);
        for (const auto& datagram : datagrams) {
            Deliver(datagram, from);
        }
        NotifyBatch(false);
    }
    // A datagram arriving from the network.
    void Receive(const std::vector<std::uint8_t>& datagram,
                 const net::Sender& from = {{10, 55, 0, 7}, 39169}) const {
        Deliver(datagram, from);
    }
    // One the real endpoint would have dropped unread.
    void Drop(const std::vector<std::uint8_t>& datagram, const net::Sender& from,
              net::ReceiveDrop why) const {
        NotifyDrop(datagram, datagram.size(), from, why);
    }

private:
    Log& log_;
};

class RecordingPrompter final : public ui::Prompter {
public:
    std::vector<QString> messages;
    std::vector<QString> errors;
    std::vector<QString> confirmations;  // "caption|text"
    std::deque<bool> answers;            // confirm's answers in order; No when none is left
    // Runs while a box is up (after it is recorded), so a test can see the window as the
    // operator sees it behind the box.
    std::function<void()> whileShown;
    struct OpenBox {
        QString text;
        std::function<void()> onClosed;
    };
    bool keepBoxesOpen = false;
    std::deque<OpenBox> openBoxes;  // opened with openMessage and not closed yet, oldest first

    void showMessage(QWidget*, const QString& text) override {
        messages.push_back(text);
        Shown();
    }
    // Recorded in `messages` like the others. Closed at once, as if the operator had pressed OK
    // straight away, unless boxes are kept open: then they stay in `openBoxes` until closeBox.
    void openMessage(QWidget*, const QString& text, std::function<void()> onClosed) override {
        messages.push_back(text);
        Shown();
        if (keepBoxesOpen) {
            openBoxes.push_back({text, std::move(onClosed)});
        } else if (onClosed) {
            onClosed();
        }
    }
    // The operator presses OK in the oldest box still open.
    void closeBox() {
        if (openBoxes.empty()) {
            throw std::logic_error("no box is open");
        }
        const std::function<void()> closed = std::move(openBoxes.front().onClosed);
        openBoxes.pop_front();
        if (closed) {
            closed();
        }
    }
    bool confirm(QWidget*, const QString& text, const QString& caption) override {
        confirmations.push_back(caption + "|" + text);
        Shown();
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void showError(QWidget*, const QString& text) override {
        errors.push_back(text);
        Shown();
    }

private:
    void Shown() const {
        if (whileShown) {
            whileShown();
        }
    }
};

// Look-ups that never ask the host: a test that presses a look-up button gives its own.
inline ui::LookupServices NoHostLookups() {
    ui::LookupServices lookups;
    lookups.localIp = [] {
        return std::variant<std::string, net::LookupError>(net::LookupError{"no look-up here"});
    };
    lookups.localMac = [] { return std::optional<net::MacAddress>(); };
    lookups.resolveMac = [](const core::Ipv4Address&) { return std::optional<net::MacAddress>(); };
    lookups.gateways = [] { return std::vector<std::string>(); };
    return lookups;
}

// For tests of the layout alone, which run no command of the card panel. No card password
// comes from the settings either, so the password fields show what the layout gives them.
inline ui::CardPanelServices IdleCardPanel(ui::Prompter& prompter) {
    ui::CardPanelServices services;
    services.addressingLine = [] { return core::Addressing{}; };
    services.send = [](const protocol::Outgoing&) {};
    services.prompter = &prompter;
    services.keys.cardPassword.clear();
    return services;
}

// The main window's services over a recording endpoint and a prompter, with one adapter
// (127.0.0.1) and no host look-ups. `endpoint`, when given, receives the window's endpoint.
inline ui::MainWindowServices RecordedServices(RecordingEndpoint::Log& log, ui::Prompter& prompter,
                                               RecordingEndpoint** endpoint = nullptr) {
    auto owned = std::make_unique<RecordingEndpoint>(log);
    if (endpoint != nullptr) {
        *endpoint = owned.get();
    }
    ui::MainWindowServices services;
    services.endpoint = std::move(owned);
    services.prompter = &prompter;
    services.lookups = NoHostLookups();
    services.adapterList = [] {
        net::AdapterInfo adapter;
        adapter.IpAddress = "127.0.0.1";
        return std::vector<net::AdapterInfo>{adapter};
    };
    return services;
}

// The main window over those services, shown and with its start-up done.
inline std::unique_ptr<ui::MainWindow> ShownRecordedWindow(
    RecordingEndpoint::Log& log, ui::Prompter& prompter, RecordingEndpoint** endpoint = nullptr,
    settings::KeySettings keys = settings::DefaultKeySettings(),
    ui::LookupServices lookups = NoHostLookups()) {
    ui::MainWindowServices services = RecordedServices(log, prompter, endpoint);
    services.keys = std::move(keys);
    services.lookups = std::move(lookups);
    auto form = std::make_unique<ui::MainWindow>(std::move(services));
    form->show();
    form->activateWindow();
    QApplication::processEvents();
    return form;
}

// A receive session over a recording endpoint and `View`, made anew for each test.
template <class View>
class RecordedSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<RecordingEndpoint>(log);
        endpoint = owned.get();
        session = std::make_unique<session::ReceiveSession>(std::move(owned), view);
    }

    RecordingEndpoint::Log log;
    RecordingEndpoint* endpoint = nullptr;
    View view;  // before the session, which must go first
    std::unique_ptr<session::ReceiveSession> session;
};

}  // namespace t55::testing
