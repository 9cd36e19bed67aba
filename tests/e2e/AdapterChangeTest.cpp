// The adapter the operator picked, taken away and given back under the console's feet: a veth
// pair of the test's own between the console and reader namespaces (the main pair stays),
// deleted and re-created, set down and up, renamed, while t55sim peer plays a reader on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QLoggingCategory>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eSupport.h"
#include "net/LinkMonitor.h"
#include "net/QtUdpEndpoint.h"
#include "ui/MainWindow.h"

namespace t55 {
namespace {

using namespace e2e;
using net::AdapterState;

constexpr const char* kAdapterAddress = "10.55.1.1";
constexpr const char* kReaderAddress = "10.55.1.7";

// Runs ip with `args`; a failure shows its output.
void Ip(const QStringList& args) {
    QProcess ip;
    ip.setProcessChannelMode(QProcess::MergedChannels);
    ip.start("ip", args);
    // A fatal failure leaves only this function. Callers whose next step needs the command's
    // result wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(ip.waitForFinished(10000)) << args.join(' ').toStdString();
    ASSERT_EQ(ip.exitCode(), 0) << args.join(' ').toStdString() << ": "
                                << ip.readAll().toStdString();
}

// What the t55.net lines said while one of these lives.
class NetLog {
public:
    // Qt takes a plain function as its handler, so the lines are static and shared by all
    // instances. Keep one NetLog alive at a time: a second one would empty the first one's lines.
    NetLog() : previous_(qInstallMessageHandler(&NetLog::Handle)) {
        lines_.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("t55.net.info=true\nt55.net.warning=true"));
    }
    ~NetLog() {
        // Empty rules drop the two set above before the earlier handler takes over again.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous_);
    }
    NetLog(const NetLog&) = delete;
    NetLog& operator=(const NetLog&) = delete;

    // Counts the lines that contain `part`, not its occurrences; a line with it twice counts once.
    int Count(const QString& part) const { return static_cast<int>(lines_.filter(part).size()); }
    std::string Text() const { return lines_.join('\n').toStdString(); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Messages of other categories are dropped while this handler is installed, not passed on
        // to the previous one. The "warning: " prefix lets Count tell the level as well as the
        // text.
        if (QString::fromUtf8(context.category) == QStringLiteral("t55.net")) {
            lines_.append((type == QtWarningMsg ? QStringLiteral("warning: ") : QString()) +
                          message);
        }
    }
    static inline QStringList lines_;
    QtMessageHandler previous_;
};

class AdapterChangeTest : public EndToEndTest {
protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        // The process id keeps the names apart between runs on one machine. They must stay within
        // Linux's 15 characters for an interface name: "t55a" and a seven-digit id make 11.
        const std::string pid = std::to_string(getpid());
        adapter = QString::fromStdString("t55a" + pid);
        readerSide = QString::fromStdString("t55b" + pid);
        renamed = QString::fromStdString("t55z" + pid);
        ASSERT_NO_FATAL_FAILURE(CreateLink());
        ASSERT_NO_FATAL_FAILURE(AddAddress());
    }
    void TearDown() override {
        // The window goes first, so that no console is running when its adapter is deleted.
        form.reset();
        // Whichever name it has now; the namespaces' removal would take it in any case.
        QProcess::execute("ip", {"link", "del", adapter});
        // At most one of the two names exists, so at least one of these commands fails; execute's
        // result is ignored for that reason.
        QProcess::execute("ip", {"link", "del", renamed});
    }

    // The pair, up, with the reader's address on its far end but none on ours yet.
    void CreateLink() {
        const QString ns = QString::fromStdString(readerNs);
        // The far end is created directly in the reader namespace, so the commands for it need -n
        // while those for our end do not.
        Ip({"link", "add", adapter, "type", "veth", "peer", "name", readerSide, "netns", ns});
        Ip({"-n", ns, "addr", "add", QString(kReaderAddress) + "/24", "dev", readerSide});
        Ip({"-n", ns, "link", "set", readerSide, "up"});
        Ip({"link", "set", adapter, "up"});
    }
    // Kept apart from CreateLink so that a test can bring the link back first and see what happens
    // while the address is still missing.
    void AddAddress() { Ip({"addr", "add", QString(kAdapterAddress) + "/24", "dev", adapter}); }

    void StartBound() {
        readers = StartReaders();
        form = StartConsole();
        QObject::connect(realEndpoint, &net::QtUdpEndpoint::adapterStateChanged,
                         [this](AdapterState s) { states.push_back(s); });
        QComboBox& combo = *form->controls().adapterCombo;
        const int index = combo.findText(kAdapterAddress);
        ASSERT_GE(index, 0) << "the test's adapter is listed";
        combo.setCurrentIndex(index);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the pick is completed by hand.
        emit combo.activated(index);
        ASSERT_TRUE(realEndpoint->IsOpen());
        ASSERT_EQ(realEndpoint->BoundDevice(), adapter.toStdString());
        ASSERT_EQ(realEndpoint->BoundAdapterState(), AdapterState::Present);
        // Forgets the changes that binding itself caused; the tests compare `states` with what
        // happens from here on.
        states.clear();
    }

    // `count` swipes from the reader on the test's link, each acknowledged exactly once.
    void ExpectAllAcknowledged(int count, std::uint16_t firstSequence) {
        std::multiset<std::string> owed;
        std::string lines;
        for (int i = 0; i < count; ++i) {
            // A sequence of its own makes each swipe different: firstSequence 1000 and count 500
            // give 1000 to 1499. Calls within one test use ranges that do not overlap, so an
            // acknowledgement from an earlier call is not taken for a new one.
            const auto sequence = static_cast<std::uint16_t>(firstSequence + i);
            const Bytes swipe = Swipe({10, 55, 1, 7}, sequence, 0x55000000u + sequence);
            lines += std::string("from=") + kReaderAddress + " to=" + kAdapterAddress + " " +
                     Hex(swipe) + "\n";
            owed.insert(Hex(AckOf(swipe)));
        }
        // Needs a count of at least 1, as there must be a last newline to remove.
        lines.pop_back();
        readers->Send(lines);
        const auto acknowledged = [&] {
            std::size_t n = 0;
            for (const json& d : readers->Received()) {
                // Each matching datagram adds one, repeated or not, so a surplus acknowledgement
                // pushes the total above owed.size(). Only those going from the adapter's address
                // to the reader's count.
                n += owed.count(d.value("hex", "")) != 0 && d.value("to", "") == kReaderAddress &&
                             d.value("from", "") == kAdapterAddress
                         ? 1u
                         : 0u;
            }
            return n;
        };
        // Waits with >= so that a surplus ends the wait too; the exact comparison comes after a
        // pause in which late repeats can still arrive.
        EXPECT_TRUE(WaitUntil([&] { return acknowledged() >= owed.size(); }))
            << acknowledged() << " of " << owed.size() << " acknowledged; " << readers->Errors();
        QTest::qWait(100);
        EXPECT_EQ(acknowledged(), owed.size()) << "each one once";
    }

    bool WaitState(AdapterState state) {
        return WaitUntil([&] { return realEndpoint->BoundAdapterState() == state; });
    }

    QString adapter;
    QString readerSide;
    QString renamed;
    std::unique_ptr<SimPeer> readers;
    std::unique_ptr<ui::MainWindow> form;
    std::vector<AdapterState> states;
};

TEST_F(AdapterChangeTest, TheAdapterDeletedAndReCreatedIsBoundAgainAndNoAcknowledgementIsLost) {
    NetLog log;
    ASSERT_NO_FATAL_FAILURE(StartBound());
    ExpectAllAcknowledged(200, 1);

    // Deleting one end of a veth pair removes the other with it, and the addresses of both, which
    // is why CreateLink later builds the whole pair anew.
    Ip({"link", "del", adapter});
    ASSERT_TRUE(WaitState(AdapterState::Gone));
    const QString gone = QString("the adapter %1 (%2) is gone").arg(adapter, kAdapterAddress);
    EXPECT_EQ(log.Count("warning: " + gone), 1) << log.Text();

    // Said on the operator's next command, by the window's error display.
    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    ASSERT_EQ(prompter.errors.size(), 1u);
    EXPECT_EQ(prompter.errors[0], gone + ": cannot send to 255.255.255.255:39169");

    // The same name back, but without the address: still nothing to listen on.
    ASSERT_NO_FATAL_FAILURE(CreateLink());
    // Nothing is expected to change, so there is no event to wait for; the pause gives a wrong
    // rebinding time to show itself.
    QTest::qWait(300);
    EXPECT_EQ(realEndpoint->BoundAdapterState(), AdapterState::Gone);

    ASSERT_NO_FATAL_FAILURE(AddAddress());
    ASSERT_TRUE(WaitState(AdapterState::Present)) << log.Text();
    // Exactly two changes: the link's return without its address must not have been reported as a
    // state of its own.
    EXPECT_EQ(states, (std::vector<AdapterState>{AdapterState::Gone, AdapterState::Present}));
    EXPECT_TRUE(realEndpoint->IsOpen());
    EXPECT_EQ(realEndpoint->BoundDevice(), adapter.toStdString());
    EXPECT_EQ(realEndpoint->BoundPort(), 39169);
    EXPECT_EQ(log.Count("listening on it again"), 1) << log.Text();

    ExpectAllAcknowledged(500, 1000);
    // Commands leave on the new link too.
    const std::size_t searches = readers->CountHex("a5");
    QTest::mouseClick(form->controls().searchButton, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return readers->CountHex("a5") > searches; }));
    // Still the one error from the time the adapter was gone; this search added none.
    EXPECT_EQ(prompter.errors.size(), 1u) << prompter.errors.back().toStdString();
}

TEST_F(AdapterChangeTest, DownAndUpAgainKeepsTheSocketAndARenameIsFollowed) {
    NetLog log;
    ASSERT_NO_FATAL_FAILURE(StartBound());
    for (int flap = 0; flap < 10; ++flap) {
        Ip({"link", "set", adapter, "down"});
        QTest::qWait(20);
        Ip({"link", "set", adapter, "up"});
        QTest::qWait(20);
    }
    QTest::qWait(300);
    // A link set down keeps its IPv4 address, so the adapter counts as present throughout and none
    // of the ten flaps may show up as a change.
    EXPECT_TRUE(states.empty()) << states.size() << " changes of state";
    EXPECT_EQ(log.Count("again"), 0) << "reopened: " << log.Text();
    ExpectAllAcknowledged(200, 1);

    // Many kernels refuse to rename an interface that is up, hence down, rename, up in this order.
    Ip({"link", "set", adapter, "down"});
    Ip({"link", "set", adapter, "name", renamed});
    Ip({"link", "set", renamed, "up"});
    // Waits for the name, since the state is expected to be Present before and after the rename
    // and could not show that it was noticed.
    ASSERT_TRUE(WaitUntil([&] { return realEndpoint->BoundDevice() == renamed.toStdString(); }))
        << log.Text();
    EXPECT_EQ(realEndpoint->BoundAdapterState(), AdapterState::Present);
    EXPECT_EQ(log.Count("is now called " + renamed), 1) << log.Text();
    ExpectAllAcknowledged(200, 300);
    EXPECT_TRUE(prompter.errors.empty());
}

// The monitor alone, over the kernel's news and over its poll: a link that comes and goes is
// heard of either way.
TEST(LinkMonitorSources, ALinkAddedAndRemovedIsHeardOf) {
    const QString name = QString::fromStdString("t55p" + std::to_string(getpid()));
    const QString peer = QString::fromStdString("t55q" + std::to_string(getpid()));
    for (const auto source :
         {net::LinkMonitor::Source::Kernel, net::LinkMonitor::Source::Polling}) {
        net::LinkMonitor monitor(source, std::chrono::milliseconds(100));
        // Makes sure the monitor really uses the source under test; otherwise both rounds could
        // pass over the same one.
        EXPECT_EQ(monitor.HearsKernel(), source == net::LinkMonitor::Source::Kernel);
        int heard = 0;
        QObject::connect(&monitor, &net::LinkMonitor::linksChanged, [&] { ++heard; });
        // More than two polling periods of 100 ms, so a poll that reports a change where there is
        // none would be caught.
        QTest::qWait(250);
        EXPECT_EQ(heard, 0) << "nothing changed yet";

        ASSERT_NO_FATAL_FAILURE(Ip({"link", "add", name, "type", "veth", "peer", "name", peer}));
        EXPECT_TRUE(WaitUntil([&] { return heard > 0; }, 3000));
        // Adding a pair may be reported more than once. The pause lets those reports arrive before
        // the count is taken, so that the later rise comes from the deletion.
        QTest::qWait(250);
        const int afterAdding = heard;
        // Takes the peer along, so the next round can create both names again.
        ASSERT_NO_FATAL_FAILURE(Ip({"link", "del", name}));
        EXPECT_TRUE(WaitUntil([&] { return heard > afterAdding; }, 3000));
    }
}

}  // namespace
}  // namespace t55
