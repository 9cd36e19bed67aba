// What the window end-to-end binaries share: the t55sim child in the reader namespace, the real
// window over the real endpoint, and ways to read back what either side saw.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QDialog>
#include <QLineEdit>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QTest>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "GuiDoubles.h"
#include "core/HexText.h"
#include "net/QtUdpEndpoint.h"
#include "settings/KeySettings.h"
#include "sim/ReaderReports.h"
#include "ui/Facilities.h"
#include "ui/MainWindow.h"

// Window texts in failure messages as text rather than as UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace t55::e2e {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

inline constexpr const char* kConsoleAddress = "10.55.0.1";

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The console side's link slowed to `rate` for as long as it lives, with a queue of `limit`: what
// the console sends queues in the kernel, and a burst of answers fills the console socket's send
// queue.
class SlowLink {
public:
    SlowLink(const char* rate, const char* limit)
        : device_(QString::fromStdString(Env("T55_E2E_CONSOLE_IF"))) {
        ok_ = !device_.isEmpty() && Tc({"qdisc", "add", "dev", device_, "root", "tbf", "rate", rate,
                                        "burst", "4kb", "limit", limit});
    }
    ~SlowLink() {
        if (ok_) {
            Tc({"qdisc", "del", "dev", device_, "root"});
        }
    }
    SlowLink(const SlowLink&) = delete;
    SlowLink& operator=(const SlowLink&) = delete;
    bool ok() const { return ok_; }

private:
    static bool Tc(const QStringList& args) {
        QProcess tc;
        tc.start("tc", args);
        return tc.waitForFinished(5000) && tc.exitStatus() == QProcess::NormalExit &&
               tc.exitCode() == 0;
    }

    QString device_;
    bool ok_ = false;
};

inline std::string Hex(const Bytes& bytes) {
    return core::BytesToHex(bytes, core::HexCase::Lower);
}

inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 10000) {
    return QTest::qWaitFor(condition, milliseconds);
}

// Clicks `button` of the window with the dialog that it opens answered by `answer`, which fills
// in the dialog's controls and presses one of its buttons.
template <typename Dialog, typename Answer>
void ClickAnswering(QAbstractButton* button, Answer answer) {
    ui::setDialogRunner([answer](QDialog& dialog) {
        answer(static_cast<Dialog&>(dialog).controls());
        return dialog.result();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ui::setDialogRunner({});
}

// The target host dialog's four address boxes.
template <typename Controls>
void FillHost(const Controls& d, const std::array<const char*, 4>& octets) {
    for (std::size_t i = 0; i < octets.size(); ++i) {
        d.targetHostIpOctets[i]->setText(octets[i]);
    }
}

// t55sim peer (or another of its socket commands, such as site) in a namespace of its own
// choosing, driven through its stdin and stdout.
class SimPeer {
public:
    // `ns` empty: run in the test's own (console) namespace.
    explicit SimPeer(const std::string& ns, QStringList extra = {},
                     const QString& command = "peer") {
        QStringList args;
        QString program = QString::fromStdString(Env("T55SIM_PATH"));
        if (!ns.empty()) {
            // ip netns exec replaces itself with the program, so the child's id is t55sim's.
            args << "netns"
                 << "exec" << QString::fromStdString(ns) << program;
            program = "ip";
        }
        args << command << extra;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { ReadLines(); });
        process_.start(program, args);
    }
    ~SimPeer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    SimPeer(const SimPeer&) = delete;
    SimPeer& operator=(const SimPeer&) = delete;

    bool WaitListening() {
        return WaitUntil(
                   [this] { return listening_ || process_.state() == QProcess::NotRunning; }) &&
               listening_;
    }
    void Send(const std::string& line) { process_.write(QByteArray::fromStdString(line + "\n")); }
    // The datagrams the readers received, in order.
    const std::vector<json>& Received() const { return received_; }
    std::size_t CountHex(const std::string& hex) const {
        std::size_t n = 0;
        for (const json& d : received_) {
            n += d.value("hex", "") == hex ? 1u : 0u;
        }
        return n;
    }
    std::string Errors() const { return errors_; }

    // A site's readers' state lines, asked for with SIGUSR1: the `readers` lines that follow
    // the request, or an empty list when they do not all come.
    std::vector<json> States(std::size_t readers) {
        const std::size_t from = received_.size();
        ::kill(static_cast<pid_t>(process_.processId()), SIGUSR1);
        const auto fresh = [&] {
            std::vector<json> states;
            for (std::size_t i = from; i < received_.size(); ++i) {
                if (received_[i].contains("state")) {
                    states.push_back(received_[i]["state"]);
                }
            }
            return states;
        };
        if (!WaitUntil([&] { return fresh().size() >= readers; })) {
            return {};
        }
        return fresh();
    }

private:
    void ReadLines() {
        while (process_.canReadLine()) {
            const std::string line = process_.readLine().trimmed().toStdString();
            const json parsed = json::parse(line, nullptr, false);
            if (parsed.is_discarded()) {
                errors_ += line + "\n";
            } else if (parsed.contains("listening")) {
                listening_ = true;
            } else if (parsed.contains("error")) {
                errors_ += parsed.dump() + "\n";
            } else {
                received_.push_back(parsed);
            }
        }
    }

    QProcess process_;
    bool listening_ = false;
    std::vector<json> received_;
    std::string errors_;
};

inline Bytes Swipe(std::array<std::uint8_t, 4> carried, std::uint16_t sequence,
                   std::uint32_t card) {
    return sim::EncodeCardSwipe(0xD1, {carried, 5, sequence}, card);
}

inline Bytes AckOf(const Bytes& report) {
    Bytes ack(9, 0);
    ack[0] = 0x69;
    for (std::size_t i = 1; i < ack.size() && i < report.size(); ++i) {
        ack[i] = report[i];
    }
    return ack;
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        readerNs = Env("T55_E2E_READER_NS");
        ASSERT_FALSE(readerNs.empty()) << "run through run_in_namespaces.sh";
        ASSERT_FALSE(Env("T55SIM_PATH").empty());
    }

    std::unique_ptr<ui::MainWindow> StartConsole(
        settings::KeySettings keys = settings::DefaultKeySettings()) {
        auto endpoint = std::make_unique<net::QtUdpEndpoint>();
        realEndpoint = endpoint.get();
        ui::MainWindowServices services;
        services.endpoint = std::move(endpoint);
        services.prompter = &prompter;
        services.keys = std::move(keys);
        auto form = std::make_unique<ui::MainWindow>(std::move(services));
        form->show();
        return form;
    }

    std::unique_ptr<SimPeer> StartReaders() {
        auto peer = std::make_unique<SimPeer>(readerNs, QStringList{"--linger", "-1"});
        EXPECT_TRUE(peer->WaitListening()) << peer->Errors();
        return peer;
    }

    static bool HasDatagram(const SimPeer& peer, const std::string& hex, const std::string& to) {
        for (const json& d : peer.Received()) {
            if (d.value("hex", "") == hex && d.value("to", "") == to &&
                d.value("from", "") == kConsoleAddress && d.value("port", 0) == 39169) {
                return true;
            }
        }
        return false;
    }

    std::string readerNs;
    testing::RecordingPrompter prompter;
    net::QtUdpEndpoint* realEndpoint = nullptr;
};

// The reader list as the window shows it: every row's twelve texts.
inline std::vector<QStringList> ListedRows(const ui::MainWindow& form) {
    const QAbstractItemModel* model = form.controls().readerView->model();
    std::vector<QStringList> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList texts;
        for (int c = 0; c < model->columnCount(); ++c) {
            texts << model->index(r, c).data().toString();
        }
        rows.push_back(texts);
    }
    return rows;
}

inline int ListedRowCount(const ui::MainWindow& form) {
    return form.controls().readerView->model()->rowCount();
}

class SiteTest : public EndToEndTest {
protected:
    // A site of virtual readers in the reader namespace, answering searches by broadcast.
    std::unique_ptr<SimPeer> StartSite(QStringList options) {
        auto started = std::make_unique<SimPeer>(readerNs, std::move(options), "site");
        EXPECT_TRUE(started->WaitListening()) << started->Errors();
        return started;
    }

    // The requests the site heard from the console, as it printed them.
    static std::vector<json> Requests(const SimPeer& site, const std::string& hex) {
        std::vector<json> requests;
        for (const json& d : site.Received()) {
            if (d.value("hex", "") == hex) {
                requests.push_back(d);
            }
        }
        return requests;
    }

    // Presses search and waits for the site's `nth` search request and `rows` listed rows.
    void Search(ui::MainWindow& form, std::size_t nth, int rows) {
        QTest::mouseClick(form.controls().searchButton, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] {
            return Requests(*site, "a5").size() == nth && ListedRowCount(form) == rows;
        })) << ListedRowCount(form)
            << " rows; " << site->Errors();
    }

    std::unique_ptr<SimPeer> site;
};

// The listed row whose text in `column` is `text`, or none.
inline const QStringList* RowWith(const std::vector<QStringList>& rows, int column,
                                  const QString& text) {
    for (const QStringList& row : rows) {
        if (row.value(column) == text) {
            return &row;
        }
    }
    return nullptr;
}

// The window's six clock boxes (year, month, day, hour, minute, second) filled in.
inline void SetClockEdits(const ui::MainWindowControls& c,
                          const std::array<const char*, 6>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        c.clockEdits[i]->setText(fields[i]);
    }
}

// The six clock boxes as one text, "|" between them.
inline std::string ClockEditsText(const ui::MainWindowControls& c) {
    return (c.clockEdits[0]->text() + "|" + c.clockEdits[1]->text() + "|" +
            c.clockEdits[2]->text() + "|" + c.clockEdits[3]->text() + "|" +
            c.clockEdits[4]->text() + "|" + c.clockEdits[5]->text())
        .toStdString();
}

// The site's own keys: the readers are started with the same write guard.
inline settings::KeySettings SiteKeys() {
    return settings::KeySettings{{0x13, 0x57, 0x9B, 0xDF}, "794250", "5A3C9E71"};
}

// The lines in which the site's readers say what they did, for one command.
inline std::vector<json> ReaderLines(const SimPeer& site, const std::string& command) {
    std::vector<json> lines;
    for (const json& d : site.Received()) {
        if (d.contains("reader") && d.value("command", "") == command) {
            lines.push_back(d);
        }
    }
    return lines;
}

}  // namespace t55::e2e
