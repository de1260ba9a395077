/*
 * Drives a complete Qt monitor, built on the fixture's recorded services, through start-up, scans,
 * alerts, tray, session end, trusted-list edits, the clicked program's panel, icon loading and the
 * drawing of hostile text. Each test builds a QtMonitor from the fixture's services, a front end
 * of Qt timers, dispatcher, session and time text plus recording settings, shell and prompter, and
 * the places of a temporary data folder, then runs create() and load(). Tests fire timers by hand
 * with elapse, so each scan happens at a known step. They poll with eventually or qWaitFor only
 * where work crosses threads or runs on a live timer. Reads of trusted.txt, counted from the
 * fixture's record of opened files, show whether a scan ran.
 */
#include "app/monitor.h"
#include "app/refresh_level.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/xdg_icon_files.h"
#include "support/eventually.h"
#include "support/fake_front_end.h"
#include "support/fake_platform.h"
#include "support/hostile_files.h"
#include "support/icon_settings.h"
#include "support/monitor_probe.h"
#include "support/qt_print.h"
#include "support/services_fixture.h"
#include "support/temp_folder.h"
#include "ui/alert_popup_roles.h"
#include "ui/form_style.h"
#include "ui/icon_loader.h"
#include "ui/lock_file_guard.h"
#include "ui/main_window_roles.h"
#include "ui/pictures.h"
#include "ui/prompter.h"
#include "ui/qt_monitor.h"
#include "ui/qt_ports.h"
#include "ui/tour_window_roles.h"

#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <QLockFile>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QSessionManager>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

using namespace std::chrono_literals;
using test::elapse;
using test::timer;
using ui::AlertRole;
using ui::MainRole;
using ui::TourRole;

// The tray's tip for `text`.
QString tipOf(const QString& text) {
    // Goes through trayTip on std::string and back, so the expected tip carries whatever shaping
    // trayTip applies to a text, and tests can compare tips exactly.
    return QString::fromStdString(trayTip(text.toStdString()));
}

// A box's text, as the tests compare it.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The icons of desktop entries as the system has them, held back while a test keeps the gate shut.
class GatedIconFiles final : public IconFiles {
public:
    // Holds the caller until the gate is open, then searches the real XDG icon files, so a test
    // can keep an icon load pending for as long as it likes.
    std::optional<std::string> iconFile(const std::string& icon, const IconSearch& search) const override {
        std::unique_lock lock(m_mutex);
        // The predicate covers both a wake-up with nothing changed and a gate opened before the
        // wait began, in which case it returns at once.
        m_changed.wait(lock, [this] { return m_open; });
        // The lock is dropped before the real search, so a slow lookup never holds up setOpen or
        // another waiting lookup.
        lock.unlock();
        return XdgIconFiles().iconFile(icon, search);
    }
    void setOpen(bool open) {
        {
            // The flag changes under the mutex so that no waiter can check it and then miss the
            // notification.
            const std::lock_guard lock(m_mutex);
            m_open = open;
        }
        // Notifies after the lock is released and wakes every waiter, because more than one lookup
        // may be held at the gate.
        m_changed.notify_all();
    }

private:
    // Mutable because iconFile is const; the gate is test state, not part of the lookup's result.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Starts open, so tests that never touch the gate see lookups go straight through.
    bool m_open = true;
};

// The shared fixture: it owns the front-end objects, builds monitors from them, and gives the
// tests helpers to read the window, the popup and the scan count.
class QtMonitorTest : public testing::Test, protected test::ServicesFixture {
protected:
    QtMonitorTest() {
        // Points Qt's native user-scope settings at a temporary folder, so nothing the monitor
        // stores through QSettings reaches the real user's settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settings.path()));
        clock.time = std::chrono::system_clock::now() + 10s;
        // Every icon lookup the services make goes through the gate below, which is open unless a
        // test closes it.
        icons = &iconFiles;
    }

    // Built fresh at each call from the same members, so every monitor in a test shares
    // dispatcher, settings, session, shell and prompter, unless a test builds its own front end,
    // as the second-start test does to get separate timers.
    FrontEnd frontEnd() {
        return {timers, dispatcher, levels,   session,
                shell,  timeText,   prompter, &ui::LockFileGuard::forFolder};
    }

    Places places() const {
        // reportLog is read at each call, so a test that sets it before start() gets a report
        // file, and one that leaves it empty does not.
        return Places{folder / "qvmon", folder.path(), "file:///doc/README.md", reportLog};
    }

    // Starts a monitor the way qvmon does, up to its first verdict.
    ui::QtMonitor& start() {
        // Replaces any earlier monitor, destroying it first. Create and load use EXPECT, not
        // ASSERT, so a failed start is recorded and the test still gets the monitor.
        monitor = std::make_unique<ui::QtMonitor>(services(), frontEnd(), places());
        EXPECT_TRUE(monitor->create());
        EXPECT_EQ(monitor->load(), Monitor::StartUp::Started);
        return *monitor;
    }

    // Trusts `path` as a click would, through a list of the same data folder.
    void trust(const std::string& path) {
        // A fresh FolderList over the same data folder, so trusting goes through the same list
        // code a user's click uses and writes trusted.txt and its snapshot.
        test::FolderList list(files, flavour, folder.path());
        EXPECT_TRUE(list.list().trust(path).done()) << path;
    }

    // Whether a rescan burst scans: not while something holds the monitor busy.
    bool rescans(ui::QtMonitor&) {
        // Fires the burst timer twice, the two scans counted elsewhere as a burst's. Any rise in
        // reads of trusted.txt means a scan ran, which a busy monitor skips.
        const int before = listReads();
        elapse(timers, TimerRole::Burst);
        elapse(timers, TimerRole::Burst);
        return listReads() > before;
    }

    // The alert popup and the tour are windows of their own.
    template <typename Window> static Window* topLevel() {
        // A closed window that is on its way out is not the monitor's any more.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Returns the first top-level widget of that type, so tests count on at most one popup or
        // tour being alive after deferred deletions are flushed.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<Window*>(widget)) {
                return window;
            }
        }
        return nullptr;
    }
    static ui::AlertPopup* alertPopup() { return topLevel<ui::AlertPopup>(); }
    static ui::TourWindow* tourWindow() { return topLevel<ui::TourWindow>(); }

    int listReads() const {
        // Counts every recorded open of trusted.txt since the record was last cleared. Tests clear
        // files.opened to measure from a point; for example, a burst's two scans raise the count
        // by two.
        return static_cast<int>(std::count(files.opened.begin(), files.opened.end(), folder / "trusted.txt"));
    }

    // The message box gathers messages one after another, so most tests check only how its text
    // ends.
    QString message() {
        return monitor->window()
            .findChild<QPlainTextEdit*>(ui::objectName(MainRole::MessageBox))
            ->toPlainText();
    }

    QString caption(MainRole role) {
        return monitor->window().findChild<QLabel*>(ui::objectName(role))->text();
    }

    // Kept alive for the whole test, because QSettings was pointed at its path in the constructor.
    test::TempFolder settings;
    GatedIconFiles iconFiles;
    ui::QtTimers timers;
    ui::QtDispatcher dispatcher;
    // Holds what the monitor saves as its level; the session tests read the stored value under
    // "a/type".
    test::FakeSettings levels;
    ui::QtSession session;
    test::FakeShell shell;
    ui::QtTimeText timeText;
    test::RecordingPrompter prompter;
    // Empty by default; tests that check the report set a path before start(), because places()
    // reads it then.
    std::string reportLog;
    // Declared last, so it is destroyed first, before the timers, dispatcher, prompter and gated
    // icon files it was built on.
    std::unique_ptr<ui::QtMonitor> monitor;
};

TEST_F(QtMonitorTest, StartUpEndsHiddenWithTheFirstVerdictAndTheTimersRunning) {
    // Lists the monitor's own executable as running, so the first verdict has a row and must still
    // be Safe.
    processes.add(100, folder / "qvmon"); // the monitor itself, never unknown
    ui::QtMonitor& m = start();
    EXPECT_FALSE(m.window().isVisible());
    // With no trusted.txt in the folder, the first run writes the seeded entries, each ended by CR
    // LF.
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "/usr/bin/seeded-program\r\n")
        << "a first run seeds the list";
    EXPECT_EQ(m.tray().tip().trimmed(), QStringLiteral("Quorvane - Safe"));
    EXPECT_TRUE(m.tray().isShown());
    EXPECT_EQ(caption(MainRole::Title), QStringLiteral("Quorvane - Safe"));
    EXPECT_EQ(caption(MainRole::Status), QStringLiteral("All Application(s) trusted"));
    EXPECT_EQ(caption(MainRole::Footer), QStringLiteral("Quorvane Application Monitor  "));
    // The single row is the monitor's own process, known without being on the list.
    EXPECT_EQ(m.window().processList()->model()->rowCount(), 1);
    EXPECT_EQ(m.window().tabMonitor(), 1);
    EXPECT_TRUE(
        message().endsWith(QStringLiteral("\n\nQuorvane started\nLoading Trusted applications list ..")));

    auto* text = m.window().findChild<QPlainTextEdit*>(ui::objectName(MainRole::MessageBox));
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(text->palette().color(QPalette::Text), QColor(64, 64, 64));
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(Qt::white));

    // Events polls every 75 ms and Minutes every 60000 ms; Burst is armed only by process events,
    // and TcpPoll waits until the window is shown.
    EXPECT_TRUE(timer(timers, TimerRole::Events).isActive());
    EXPECT_EQ(timer(timers, TimerRole::Events).interval(), 75);
    EXPECT_TRUE(timer(timers, TimerRole::Minutes).isActive());
    EXPECT_EQ(timer(timers, TimerRole::Minutes).interval(), 60000);
    EXPECT_FALSE(timer(timers, TimerRole::Burst).isActive());
    EXPECT_EQ(timer(timers, TimerRole::Burst).interval(), 500);
    // Start-up must leave the monitor free, or later bursts would skip their scans.
    EXPECT_TRUE(rescans(m)) << "left busy";
    EXPECT_FALSE(timer(timers, TimerRole::TcpPoll).isActive())
        << "the connection poll rests while the window is hidden";
    EXPECT_EQ(timer(timers, TimerRole::TcpPoll).interval(), 100);
}

TEST_F(QtMonitorTest, StartUpClearsWhatAKilledWriteLeftAndNothingElse) {
    // A trusted list already exists, so no first run seeds it, and its content must survive the
    // clean-up unchanged.
    test::writeFile(folder / "trusted.txt", "/usr/bin/bash\r\n");
    // A restore killed part way: the temporary file beside the program, which the record names.
    const std::string restored = folder / "bin/.qv-00112233445566ff.tmp";
    // Leftovers of interrupted writes: temporary files named .qv- plus sixteen lower-case hex
    // digits plus .tmp in the data and cache folders, a list written beside trusted.txt, the
    // restore record and its own beside-file, and the temporary file that record names.
    const std::vector<std::string> leftovers = {
        folder / ".qv-0123456789abcdef.tmp",
        folder / "cache/.qv-fedcba9876543210.tmp",
        folder / "trustedb.txt", // a removal killed before its rename: the list beside it is whole
        restored,
        folder / "restoring.txt",
        folder / "restoringb.txt",
    };
    // Each of these misses the pattern in one point: an extra suffix, upper-case hex, too few
    // characters, an unrelated name, or a temporary file in a folder the record does not name. All
    // must be kept.
    const std::vector<std::string> others = {
        folder / ".qv-0123456789abcdef.tmp.keep", folder / ".qv-0123456789ABCDEF.tmp",
        folder / "cache/.qv-short.tmp",           folder / "notes.txt",
        folder / "cache/_usr_bin_bash.dat",       folder / "bin/tool",
        folder / "bin/.qv-8899aabbccddeeff.tmp", // not this folder's: another write's, not recorded
    };
    real.makeFolder(folder / "cache", 0700);
    real.makeFolder(folder / "bin", 0755);
    for (const std::string& path : leftovers) {
        test::writeFile(path, "left");
    }
    // Rewrites the record written in the loop above, so that it holds the path of the temporary
    // restore file, ended by CR LF, as an interrupted restore leaves it.
    test::writeFile(folder / "restoring.txt", restored + "\r\n");
    for (const std::string& path : others) {
        test::writeFile(path, "mine");
    }
    start();
    for (const std::string& path : leftovers) {
        EXPECT_FALSE(test::exists(path)) << path;
    }
    for (const std::string& path : others) {
        EXPECT_EQ(test::readFile(path), "mine") << path;
    }
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "/usr/bin/bash\r\n");
}

TEST_F(QtMonitorTest, ACacheFolderThatCannotBeUsedIsToldOnce) {
    test::writeFile(folder / "trusted.txt", "");
    real.makeFolder(folder / "elsewhere", 0700);
    // The cache folder is a symbolic link to a real folder, which the monitor refuses to follow.
    ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "cache").c_str()), 0);
    start();
    // Polled, because the error reaches the prompter some time after start-up returns.
    ASSERT_TRUE(test::eventually([&] { return prompter.errors.size() == std::size_t{1}; }));
    EXPECT_EQ(
        q(prompter.errors[0].text),
        QStringLiteral("Quorvane cannot use its folder of trusted copies, ") +
            QString::fromStdString(folder / "cache") +
            QStringLiteral(": it is a symbolic link, which Quorvane does not follow. Every trusted program "
                           "reads as changed until the folder is mended."));
    // Two more scans and a short wait: the same fault must not be told again.
    elapse(timers, TimerRole::Burst);
    elapse(timers, TimerRole::Burst);
    QTest::qWait(50);
    EXPECT_EQ(prompter.errors.size(), 1u) << "not again at every scan";

    // Mended, then broken in another way: told again.
    ASSERT_EQ(::unlink((folder / "cache").c_str()), 0);
    real.makeFolder(folder / "cache", 0700);
    elapse(timers, TimerRole::Burst);
    ASSERT_EQ(::rmdir((folder / "cache").c_str()), 0);
    elapse(timers, TimerRole::Burst);
    ASSERT_TRUE(test::eventually([&] { return prompter.errors.size() == std::size_t{2}; }));
    EXPECT_TRUE(q(prompter.errors[1].text).contains(QStringLiteral("it is missing")));
}

TEST_F(QtMonitorTest, ASecondStartAsksTheFirstForItsWindowAndEndsBeforeScanning) {
    // The first monitor holds the lock and answers a later start by showing its window.
    ui::QtMonitor& first = start();
    files.opened.clear();
    // Separate timers, so the checks on Events read the second monitor's timer and not the
    // first's.
    ui::QtTimers secondTimers;
    ui::QtMonitor second(
        services(),
        {secondTimers, dispatcher, levels, session, shell, timeText, prompter, &ui::LockFileGuard::forFolder},
        places());
    ASSERT_TRUE(second.create());
    // The second start asks the first to show itself and ends without a scan; it does not run
    // another instance.
    EXPECT_EQ(second.load(), Monitor::StartUp::OtherShown);
    EXPECT_FALSE(second.tray().isShown()) << "its icon came and went";
    EXPECT_EQ(listReads(), 0) << "no scan";
    EXPECT_FALSE(timer(secondTimers, TimerRole::Events).isActive());
    // Polled, because the request reaches the first monitor through the event loop.
    EXPECT_TRUE(test::eventually([&] { return first.window().isVisible(); }));
}

TEST_F(QtMonitorTest, ProcessStartsAndEndsArmTheBurstAndShowChecking) {
    ui::QtMonitor& m = start();
    ASSERT_NE(events, nullptr);
    // Only the third count, of other events, is set: no start or end of a process, so no burst and
    // no change to the tip.
    events->pending = {0, 0, 3};
    elapse(timers, TimerRole::Events);
    EXPECT_FALSE(timer(timers, TimerRole::Burst).isActive()) << "other events are dropped";
    EXPECT_EQ(m.tray().tip().trimmed(), QStringLiteral("Quorvane - Safe"));

    // One process end arms the burst and shows Checking with its own icon until the burst's scans
    // give a verdict.
    events->pending = {0, 1, 0};
    elapse(timers, TimerRole::Events);
    EXPECT_TRUE(timer(timers, TimerRole::Burst).isActive());
    EXPECT_EQ(m.tray().tip().trimmed(), QStringLiteral("Checking"));
    EXPECT_EQ(m.tray().icon().pixmap(16).toImage(), pictures::checkingIcon().pixmap(16).toImage());
}

TEST_F(QtMonitorTest, TheTrayShowsTheSamePicturesAtEveryRescan) {
    // A tray that draws or sends the icon keeps each new picture in the application's pixmap cache,
    // and the icon changes twice at every rescan.
    ui::QtMonitor& m = start();
    // The cache key identifies the pixmap drawn from the icon, so equal keys mean the tray got the
    // very same picture again, not a new copy.
    const auto pictureKey = [&] { return m.tray().icon().pixmap(16).cacheKey(); };
    const qint64 program = pictureKey();
    std::optional<qint64> checking;
    for (int rescan = 0; rescan < 2; ++rescan) {
        events->pending = {0, 1, 0};
        elapse(timers, TimerRole::Events);
        ASSERT_EQ(m.tray().tip().trimmed(), QStringLiteral("Checking"));
        EXPECT_NE(pictureKey(), program);
        // On the first pass checking is empty, so value_or compares the key with itself. On the
        // second pass the Checking picture must have the key saved on the first pass.
        EXPECT_EQ(pictureKey(), checking.value_or(pictureKey())) << "rescan " << rescan;
        checking = pictureKey();
        elapse(timers, TimerRole::Burst);
        elapse(timers, TimerRole::Burst);
        ASSERT_EQ(m.tray().tip().trimmed(), QStringLiteral("Quorvane - Safe"));
        EXPECT_EQ(pictureKey(), program) << "rescan " << rescan;
    }
}

TEST_F(QtMonitorTest, WithASourceThatWakesItTheEventTimerRestsBetweenArrivals) {
    // Makes the event source wake the monitor on arrival, so the monitor can stop polling while
    // nothing comes.
    eventsWake = true;
    start();
    ASSERT_TRUE(events->wake);
    QTimer& notify = timer(timers, TimerRole::Events);
    EXPECT_TRUE(notify.isActive()) << "it looks for what came during start-up";
    // One tick after start-up gathers what came meanwhile; nothing was pending, so the timer
    // stops.
    elapse(timers, TimerRole::Events);
    EXPECT_FALSE(notify.isActive()) << "nothing came: no more ticks";

    // An arrival, told on the source's own thread, is taken at once on the window thread.
    events->pending = {1, 0, 0};
    // The wake runs on another thread and is joined at once; the monitor must carry it over to the
    // window thread, which is why the burst check is polled.
    std::thread reader(events->wake);
    reader.join();
    ASSERT_TRUE(test::eventually([&] { return timer(timers, TimerRole::Burst).isActive(); }))
        << "the start armed the burst";
    // The pending start was taken, which zeroes the count of creations.
    EXPECT_EQ(events->pending.creations, 0u) << "taken";
    EXPECT_TRUE(notify.isActive()) << "ticks gather what follows";
    events->pending = {0, 1, 0};
    // An end arrives on a tick, so the timer keeps running. The next tick finds nothing and stops
    // it.
    elapse(timers, TimerRole::Events);
    EXPECT_TRUE(notify.isActive()) << "an end came: it looks again";
    elapse(timers, TimerRole::Events);
    EXPECT_FALSE(notify.isActive()) << "nothing more: it rests";
}

TEST_F(QtMonitorTest, ABurstOfProcessEventsScansAtOnceThenOnItsTimer) {
    ui::QtMonitor& m = start();
    files.opened.clear();
    // A process start on the Events tick arms the single-shot burst start at a short interval,
    // whose scan gives the verdict at once.
    events->pending = {1, 0, 0};
    elapse(timers, TimerRole::Events);
    QTimer& burstStart = timer(timers, TimerRole::BurstStart);
    EXPECT_TRUE(burstStart.isActive());
    EXPECT_TRUE(burstStart.isSingleShot());
    EXPECT_LT(burstStart.interval(), 100) << "the verdict on a start comes at once";
    // The burst timers run live here, so the test waits up to ten seconds for the burst to end by
    // itself.
    EXPECT_TRUE(test::eventually([&] { return !timer(timers, TimerRole::Burst).isActive(); },
                                 std::chrono::milliseconds(10000)));
    // Three reads: the scan at the burst start, then the burst's two.
    EXPECT_EQ(listReads(), 3) << "the first scan, then the burst's two";

    // Events taken while a burst runs add nothing to it, and a rescan the user's action asks for has
    // only the burst's two.
    files.opened.clear();
    // The first start arms the burst start, which fires live. The second start arrives while the
    // burst runs, so it must not arm the burst start again, and two burst ticks add only their two
    // scans.
    events->pending = {1, 0, 0};
    elapse(timers, TimerRole::Events);
    ASSERT_TRUE(test::eventually([&] { return !burstStart.isActive(); }));
    events->pending = {1, 0, 0};
    elapse(timers, TimerRole::Events);
    EXPECT_FALSE(burstStart.isActive());
    elapse(timers, TimerRole::Burst);
    elapse(timers, TimerRole::Burst);
    EXPECT_FALSE(timer(timers, TimerRole::Burst).isActive());
    EXPECT_EQ(listReads(), 3);
    // Taking entries off the list rescans as every action does.
    Q_EMIT m.window().removeTheseRequested();
    const int beforeBurst = listReads();
    EXPECT_FALSE(burstStart.isActive());
    elapse(timers, TimerRole::Burst);
    elapse(timers, TimerRole::Burst);
    EXPECT_EQ(listReads(), beforeBurst + 2);
}

TEST_F(QtMonitorTest, TheScanAtABurstsStartSkipsWhileTheMonitorIsBusy) {
    ui::QtMonitor& m = start();
    files.opened.clear();
    // The About box holds the monitor busy while it is open.
    prompter.duringInformation = [&] {
        events->pending = {1, 0, 0};
        elapse(timers, TimerRole::Events);
        elapse(timers, TimerRole::BurstStart);
    };
    Q_EMIT m.window().aboutRequested();
    // The scan at the burst start was skipped, and no other scan read the list.
    EXPECT_EQ(listReads(), 0);
}

TEST_F(QtMonitorTest, AProgramThatRanAndEndedIsToldOnceAndLeavesTheVerdictToTheRunningOnes) {
    const std::string brief = program("brief");
    reportLog = folder / "reported.txt";
    ui::QtMonitor& m = start();
    ASSERT_EQ(alertPopup(), nullptr);
    // Adds a process that ran and has already ended, with its own path as executable and command
    // line. The ended flag is the last argument.
    processes.addEnded(4242, brief, brief, 1);
    elapse(timers, TimerRole::Burst);

    // The ended program leaves the verdict Safe and adds no row, but it is still told in the
    // message, in the popup, in the report and in history.
    EXPECT_EQ(m.window().barColour(), ui::kSafeColour);
    EXPECT_EQ(m.tray().tip().trimmed(), QStringLiteral("Quorvane - Safe"));
    EXPECT_TRUE(message().endsWith(QStringLiteral("Unknown application(s) ran and ended. ") +
                                   QString::fromStdString(brief) + QStringLiteral(" (process 4242)")))
        << message().toStdString();
    EXPECT_TRUE(test::pathsShown(m.window(), RowIcon::Unknown).empty()) << "no row";
    ui::AlertPopup* popup = alertPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->findChild<QLabel*>(ui::objectName(AlertRole::List))->text(),
              QString::fromStdString(brief) + QStringLiteral(" (ended)"));
    // Reported once, as an unknown program.
    EXPECT_EQ(test::readFile(reportLog), "unknown " + brief + "\n");
    ASSERT_FALSE(history.entries.empty());
    EXPECT_EQ(test::fieldOf(history.entries.back(), "QV_ENDED"), "1");

    // Reported once: the next scans add nothing of it to the report, but tell it on until the user has
    // seen it, also beside what a busy machine runs meanwhile.
    const QString told = message();
    elapse(timers, TimerRole::Burst);
    EXPECT_EQ(message(), told);
    EXPECT_EQ(test::readFile(reportLog), "unknown " + brief + "\n");
    // Flushes deferred deletions, so a popup closed for deletion would no longer be found; finding
    // the same pointer shows it was kept.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alertPopup(), popup);
    EXPECT_TRUE(popup->isVisible());
    // A running unknown program now joins the verdict, so the message tells both. The popup lists
    // the running one first, then the ended one, with a blank line between.
    const std::string stranger = program("stranger");
    processes.add(4300, stranger);
    elapse(timers, TimerRole::Burst);
    EXPECT_TRUE(message().contains(QStringLiteral("Unknown application(s) detected. ")));
    EXPECT_TRUE(message().contains(QString::fromStdString(brief) + QStringLiteral(" (process 4242)")));
    EXPECT_EQ(popup->findChild<QLabel*>(ui::objectName(AlertRole::List))->text(),
              QString::fromStdString(stranger) + QStringLiteral("\n\n") + QString::fromStdString(brief) +
                  QStringLiteral(" (ended)"));

    // Seen, through the popup: the next alert tells only what runs.
    QTest::mouseClick(popup->findChild<QWidget*>(ui::objectName(AlertRole::Open)), Qt::LeftButton);
    m.window().close();
    elapse(timers, TimerRole::Burst);
    ASSERT_NE(alertPopup(), nullptr);
    // Only the running program is left, both in the popup and in new messages.
    EXPECT_EQ(alertPopup()->findChild<QLabel*>(ui::objectName(AlertRole::List))->text(),
              QString::fromStdString(stranger));
    EXPECT_FALSE(message().contains(QStringLiteral("ran and ended")));
}

TEST_F(QtMonitorTest, UnknownProgramsTurnTheWindowYellowAndRaiseThePopup) {
    const std::string stranger = program("stranger");
    processes.add(200, stranger);
    ui::QtMonitor& m = start();
    // Unknown programs give the information colour and a popup whose list is the program's path.
    EXPECT_EQ(m.window().barColour(), ui::kInformationColour);
    EXPECT_TRUE(message().endsWith(QStringLiteral("Unknown application(s) detected. ") +
                                   QString::fromStdString(stranger)));
    EXPECT_EQ(m.tray().tip(),
              tipOf(QStringLiteral("Unknown application(s) ") + QString::fromStdString(stranger)));
    ui::AlertPopup* popup = alertPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->findChild<QLabel*>(ui::objectName(AlertRole::Title))->text(),
              QStringLiteral("Unknown application(s) detected."));
    EXPECT_EQ(popup->findChild<QLabel*>(ui::objectName(AlertRole::List))->text(),
              QString::fromStdString(stranger));

    // Trusted, the next scan is Safe: green again, the popup gone, the message kept.
    const QString kept = message();
    // Trusting goes through the list's own code, so the next burst finds the program trusted.
    trust(stranger);
    elapse(timers, TimerRole::Burst);
    EXPECT_EQ(m.window().barColour(), ui::kSafeColour);
    // Polled, because the popup is deleted through the event loop.
    EXPECT_TRUE(test::eventually([&] { return alertPopup() == nullptr; }));
    // A Safe verdict adds nothing to the message box; what was told stays.
    EXPECT_EQ(message(), kept);
}

TEST_F(QtMonitorTest, ChangedProgramsWinOverUnknownOnesButTheMessageKeepsTheUnknown) {
    const std::string changed = program("changed");
    const std::string stranger = program("stranger");
    // An empty list, so no first run seeds it and only the programs trusted below are known.
    test::writeFile(folder / "trusted.txt", "");
    processes.add(300, changed);
    processes.add(301, stranger);
    trust(changed);
    // Trusted first, then rewritten, so its bytes no longer match the trusted copy.
    test::writeFile(changed, "patched");
    ui::QtMonitor& m = start();
    // Changed outranks unknown for the colour, title, tip and popup, but the message still names
    // the unknown program.
    EXPECT_EQ(m.window().barColour(), ui::kWarningColour);
    EXPECT_EQ(caption(MainRole::Title), QStringLiteral("Quorvane - WARNING!"));
    EXPECT_TRUE(m.tray().tip().startsWith(QStringLiteral("Changed application(s) ")));
    EXPECT_EQ(alertPopup()->findChild<QLabel*>(ui::objectName(AlertRole::Title))->text(),
              QStringLiteral("Application(s) Changed"));
    EXPECT_TRUE(message().contains(QStringLiteral("Unknown application(s) detected. ")));
}

TEST_F(QtMonitorTest, TheReportLogGetsTheUnknownAndChangedProgramsOfEveryShownVerdict) {
    const std::string changed = program("changed");
    const std::string stranger = program("stranger");
    const std::string trusted = program("trusted");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(500, changed);
    processes.add(501, trusted);
    processes.add(502, stranger);
    // The monitor's own process is running too, and must not be reported.
    processes.add(503, folder / "qvmon");
    trust(changed);
    trust(trusted);
    test::writeFile(changed, "patched");
    reportLog = folder / "reported.txt";
    start();
    // Changed programs come before unknown ones, one line each. The trusted program and the
    // monitor itself give no line.
    const std::string firstScan = "changed " + changed + "\nunknown " + stranger + "\n";
    EXPECT_EQ(test::readFile(reportLog), firstScan);

    // Appended at each verdict; a verdict with nothing to report adds nothing.
    elapse(timers, TimerRole::Burst);
    // The first burst gives the same verdict and appends the same two lines again.
    EXPECT_EQ(test::readFile(reportLog), firstScan + firstScan);
    processes.remove(500);
    processes.remove(502);
    // With the changed and unknown processes gone, the verdict has nothing to report and the file
    // stays as it was.
    elapse(timers, TimerRole::Burst);
    EXPECT_EQ(test::readFile(reportLog), firstScan + firstScan);
}

TEST_F(QtMonitorTest, WhileTheWindowIsVisibleThePopupIsFilledButNotShown) {
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    processes.add(400, program("stranger"));
    elapse(timers, TimerRole::Burst);
    // The popup exists and is filled, but stays hidden while the window is in sight.
    ASSERT_NE(alertPopup(), nullptr);
    EXPECT_FALSE(alertPopup()->isVisible());

    // Hidden again, the next alert shows it.
    m.window().close();
    // Closed, the next alert shows the popup that was filled meanwhile.
    elapse(timers, TimerRole::Burst);
    EXPECT_TRUE(alertPopup()->isVisible());
}

TEST_F(QtMonitorTest, AClickOnThePopupShowsTheWindowAndTheNextAlertBuildsAFreshOne) {
    processes.add(500, program("stranger"));
    ui::QtMonitor& m = start();
    QPointer<ui::AlertPopup> first = alertPopup();
    ASSERT_TRUE(first);
    // Moved away by hand, so a reused popup would stay here and fail the position check below.
    first->move(10, 10);
    QTest::mouseClick(first->findChild<QWidget*>(ui::objectName(AlertRole::Open)), Qt::LeftButton);
    EXPECT_TRUE(m.window().isVisible());
    // Polled, because the clicked popup is deleted through the event loop.
    EXPECT_TRUE(test::eventually([&] { return first.isNull(); }));

    m.window().close();
    elapse(timers, TimerRole::Burst);
    ASSERT_NE(alertPopup(), nullptr);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect screenArea = screen->geometry();
    const QRect available = screen->availableGeometry();
    // The expected place comes from the primary screen's full and available areas and the two
    // popup sizes passed here, so the new popup is checked against alertPlace's own rule.
    const Point place = alertPlace({{screenArea.x(), screenArea.y(), screenArea.width(), screenArea.height()},
                                    {available.x(), available.y(), available.width(), available.height()},
                                    211,
                                    399});
    EXPECT_EQ(alertPopup()->pos(), QPoint(place.x, place.y));
    EXPECT_TRUE(alertPopup()->alwaysOnTop());
}

TEST_F(QtMonitorTest, AFailedListingEmptiesTheListButKeepsTheVerdict) {
    processes.add(600, program("stranger"));
    ui::QtMonitor& m = start();
    // Later listings fail: the process list must empty, while the colour stays that of the last
    // verdict that could be made.
    processes.listingFails = true;
    elapse(timers, TimerRole::Burst);
    EXPECT_EQ(m.window().processList()->model()->rowCount(), 0);
    EXPECT_EQ(m.window().barColour(), ui::kInformationColour);
}

TEST_F(QtMonitorTest, TheTrayMenuAndADoubleClickShowTheWindow) {
    ui::QtMonitor& m = start();
    m.menus().showItem()->trigger();
    EXPECT_TRUE(m.window().isVisible());
    m.window().close();
    m.tray().activate(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(m.window().isVisible());
}

TEST_F(QtMonitorTest, ExitRemovesTheIconSavesTheLevelAndEnds) {
    ui::QtMonitor& m = start();
    // A reference to the monitor's record of exit codes, so later growth shows through it.
    const std::vector<int>& finished = m.finishedWith();
    m.menus().item(ui::HiddenMenus::Level::Low)->trigger();
    // Exit hides the tray icon and finishes once, with code 0, after saving the level chosen just
    // before as "low".
    m.menus().exitItem()->trigger();
    EXPECT_FALSE(m.tray().isShown());
    ASSERT_EQ(static_cast<int>(finished.size()), 1);
    EXPECT_EQ(finished[0], 0);
    EXPECT_EQ(levels.values["a/type"], "low");
}

TEST_F(QtMonitorTest, TheEndOfTheSessionSavesTheLevelAndClosesTheWindow) {
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    const std::vector<int>& finished = m.finishedWith();
    m.menus().item(ui::HiddenMenus::Level::Medium)->trigger();
    // Ending the session finishes once and saves the level as "med", but leaves the tray icon
    // shown.
    m.endSession();
    EXPECT_FALSE(m.window().isVisible());
    EXPECT_EQ(static_cast<int>(finished.size()), 1);
    EXPECT_TRUE(m.tray().isShown()) << "this way out leaves the icon";
    EXPECT_EQ(levels.values["a/type"], "med");
}

TEST_F(QtMonitorTest, ASaveRequestOfTheSessionSavesTheLevelAndMonitoringGoesOn) {
    // The session manager the application holds; without it this test cannot emit the request.
    QSessionManager* manager = qApp->findChild<QSessionManager*>();
    ASSERT_NE(manager, nullptr);
    levels.values["a/type"] = "low";
    monitor = std::make_unique<ui::QtMonitor>(services(), frontEnd(), places());
    // Before start-up restored the level, the stored one is still the user's.
    Q_EMIT qApp->commitDataRequest(*manager);
    EXPECT_EQ(QString::fromStdString(levels.values["a/type"]), QStringLiteral("low"));

    ASSERT_TRUE(monitor->create());
    ASSERT_EQ(monitor->load(), Monitor::StartUp::Started);
    ui::QtMonitor& m = *monitor;
    m.window().showMainWindow();
    const std::vector<int>& finished = m.finishedWith();
    m.menus().item(ui::HiddenMenus::Level::High)->trigger();
    // After start-up the save writes the level chosen since, "high". The request finishes nothing,
    // and every timer keeps running, TcpPoll too since the window is visible.
    Q_EMIT qApp->commitDataRequest(*manager);
    EXPECT_EQ(QString::fromStdString(levels.values["a/type"]), QStringLiteral("high"));
    EXPECT_EQ(static_cast<int>(finished.size()), 0) << "a cancelled log-out or a checkpoint ends nothing";
    EXPECT_TRUE(m.window().isVisible());
    EXPECT_TRUE(timer(timers, TimerRole::Events).isActive());
    EXPECT_TRUE(timer(timers, TimerRole::Minutes).isActive());
    EXPECT_TRUE(timer(timers, TimerRole::TcpPoll).isActive());
}

TEST_F(QtMonitorTest, TheApplicationToldToQuitSavesTheLevelAndEnds) {
    test::writeFile(folder / "trusted.txt", "");
    ui::QtMonitor& m = start();
    const std::vector<int>& finished = m.finishedWith();
    m.menus().item(ui::HiddenMenus::Level::Low)->trigger();
    // The quit is queued and runs inside a real event loop, so whatever the monitor hooks to the
    // application's quit runs as it would in use.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(QString::fromStdString(levels.values["a/type"]), QStringLiteral("low"));
    ASSERT_EQ(static_cast<int>(finished.size()), 1);
    EXPECT_EQ(finished[0], 0);
}

TEST_F(QtMonitorTest, ALockThatCannotBeTakenIsSaidAndTheMonitorDoesNotStart) {
    struct Case {
        const char* obstacle;
        // Sets the obstacle up in `own` and gives the data folder.
        std::function<std::string(const test::TempFolder& own, std::unique_ptr<QLockFile>& held)> setUp;
        // The message, from the lock file's path.
        std::function<QString(const QString& lock)> says;
    };
    const Case cases[] = {
        {"a data folder beneath a regular file",
         [](const test::TempFolder& own, std::unique_ptr<QLockFile>&) {
             // The data folder lies beneath a regular file, so the lock file cannot be made, and
             // the error carries the system's text for not_a_directory.
             test::writeFile(own / "file", "");
             return own / "file/data";
         },
         [](const QString& lock) {
             return QStringLiteral("Quorvane cannot start: its lock file ") + lock +
                    QStringLiteral(" cannot be made: ") +
                    QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message()) +
                    QStringLiteral(".");
         }},
        {"a lock held by a process that listens for no start",
         [](const test::TempFolder& own, std::unique_ptr<QLockFile>& held) {
             // This process itself takes the lock, so the error names this process's id. Nothing
             // here answers the request to show a window.
             held = std::make_unique<QLockFile>(QString::fromStdString(own / "qvmon.lock"));
             EXPECT_TRUE(held->tryLock(0));
             return own.path();
         },
         [](const QString& lock) {
             return QStringLiteral(
                        "Quorvane cannot start: another monitor (process %1) holds its lock file %2 "
                        "but does not answer the request to show its window. End that monitor and "
                        "start Quorvane again.")
                 .arg(QString::number(::getpid()), lock);
         }},
        {"a folder in the lock's place",
         [](const test::TempFolder& own, std::unique_ptr<QLockFile>&) {
             ::mkdir((own / "qvmon.lock").c_str(), 0700);
             // A directory stands where the lock file would be, and no monitor answers for it.
             return own.path();
         },
         [](const QString& lock) {
             return QStringLiteral("Quorvane cannot start: something is in the place of its lock file ") +
                    lock +
                    QStringLiteral(", and no running monitor answers for it. If no other Quorvane runs, "
                                   "remove it and start Quorvane again.");
         }},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so no case sees what another left behind.
        test::TempFolder own;
        std::unique_ptr<QLockFile> held;
        const std::string dataFolder = c.setUp(own, held);
        prompter.errors.clear();
        files.opened.clear();
        // No documentation link and no report log; a monitor that fails must not reach either.
        ui::QtMonitor m(services(), frontEnd(), Places{own / "qvmon", dataFolder, {}, {}});
        ASSERT_TRUE(m.create()) << c.obstacle;
        EXPECT_EQ(m.load(), Monitor::StartUp::Failed) << c.obstacle;
        ASSERT_EQ(prompter.errors.size(), 1u) << c.obstacle;
        EXPECT_EQ(q(prompter.errors[0].title), QStringLiteral("Quorvane"));
        EXPECT_EQ(q(prompter.errors[0].text), c.says(QString::fromStdString(dataFolder + "/qvmon.lock")))
            << c.obstacle;
        EXPECT_FALSE(m.tray().isShown()) << c.obstacle;
        // No file was opened, so a failed lock stops start-up before the first run or any scan.
        EXPECT_TRUE(files.opened.empty()) << c.obstacle << ": no first run, no scan";
        EXPECT_FALSE(timer(timers, TimerRole::Events).isActive()) << c.obstacle;
        EXPECT_FALSE(timer(timers, TimerRole::TcpPoll).isActive()) << c.obstacle;
    }
}

} // namespace
} // namespace qv::app

namespace qv::app {
namespace {

// Reads each row's entry through EntryRole as raw bytes, so spaces kept in an entry show, and
// checks that every row was read back unticked.
std::vector<std::string> shown(ui::QtMonitor& m) {
    std::vector<std::string> entries;
    const QAbstractItemModel* list = m.window().trustedList()->model();
    for (int i = 0; i < list->rowCount(); ++i) {
        const QModelIndex row = list->index(i, 0);
        entries.push_back(row.data(ui::TrustedListModel::EntryRole).toByteArray().toStdString());
        EXPECT_EQ(row.data(Qt::CheckStateRole), Qt::Unchecked);
    }
    return entries;
}

void tickEntries(ui::QtMonitor& m, const std::vector<int>& rows) {
    QAbstractItemModel* list = m.window().trustedList()->model();
    for (const int row : rows) {
        // Ticks through the model's check-state role, as a click on a row's box does.
        list->setData(list->index(row, 0), Qt::Checked, Qt::CheckStateRole);
    }
}

TEST_F(QtMonitorTest, TheProgramsTabShowsTheListOnceInTheProcessListsPlace) {
    // The middle entry keeps its spaces, and the last line has no CR LF, yet all three are read as
    // entries.
    test::writeFile(folder / "trusted.txt", "/usr/bin/bash\r\n /opt/spaced \r\n/usr/bin/zsh");
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    // Clicked twice: the second click must not add the list's entries again.
    m.window().clickProgramsTab();
    m.window().clickProgramsTab();
    EXPECT_EQ(shown(m), (std::vector<std::string>{"/usr/bin/bash", " /opt/spaced ", "/usr/bin/zsh"}));
    const QListView* list = m.window().trustedList();
    const QWidget* remove = m.window().findChild<QWidget*>(ui::objectName(MainRole::RemoveThese));
    EXPECT_TRUE(list->isVisible());
    EXPECT_TRUE(remove->isVisible());
    const QPoint listAt = list->mapTo(&m.window(), QPoint(0, 0));
    EXPECT_EQ(listAt.x(), m.window().processList()->x());
    // The remove link sits beside the list, its left edge the list's width plus pixels(200) from
    // the list's left edge, on the same top.
    EXPECT_EQ(remove->mapTo(&m.window(), QPoint(0, 0)),
              QPoint(listAt.x() + list->width() + pixels(200), listAt.y()));
    EXPECT_TRUE(rescans(m)) << "left busy";

    m.window().clickMonitorTab();
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(remove->isVisible());
}

TEST_F(QtMonitorTest, AListThatCannotBeReadShowsEmptyAndLeavesBusyClear) {
    ui::QtMonitor& m = start();
    // The list is removed after start-up, so the tab has nothing to read.
    ASSERT_EQ(::unlink((folder / "trusted.txt").c_str()), 0);
    m.window().clickProgramsTab();
    EXPECT_TRUE(shown(m).empty());
    // A read that fails must still free the monitor, or bursts would stop scanning.
    EXPECT_TRUE(rescans(m)) << "left busy";
}

TEST_F(QtMonitorTest, RemoveTheseTakesTheTickedEntriesOffAndKeepsTheirSnapshots) {
    const std::string a = program("a");
    const std::string b = program("b");
    const std::string c = program("c");
    ui::QtMonitor& m = start();
    // Each program is trusted through the list, so each has a snapshot; `a` is trusted twice.
    for (const std::string& path : {a, b, c, a}) {
        trust(path);
    }
    // Rewritten with `a` listed twice, so rows 0 and 3 both hold `a`.
    test::writeFile(folder / "trusted.txt", a + "\r\n" + b + "\r\n" + c + "\r\n" + a + "\r\n");
    m.window().clickProgramsTab();

    // Ticking the first `a` removes every line equal to it, so only `b` is left.
    tickEntries(m, {0, 2}); // a (listed twice) and c
    Q_EMIT m.window().removeTheseRequested();
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), b + "\r\n");
    EXPECT_EQ(shown(m), std::vector<std::string>{b}) << "read back, unticked";
    // Removal leaves the snapshots in the cache under their flavour's names.
    for (const std::string& path : {a, c}) {
        EXPECT_TRUE(test::exists(folder / ("cache/" + flavour.snapshotName(path)))) << path;
    }
    // Like every action, removal arms the burst for a rescan.
    EXPECT_TRUE(timer(timers, TimerRole::Burst).isActive());
}

TEST_F(QtMonitorTest, RemoveTheseWithNothingTickedTouchesNothingButStillRescans) {
    test::writeFile(folder / "trusted.txt", "/usr/bin/bash\r\n");
    ui::QtMonitor& m = start();
    m.window().clickProgramsTab();
    struct stat before {};
    ::stat((folder / "trusted.txt").c_str(), &before);
    Q_EMIT m.window().removeTheseRequested();
    struct stat after {};
    ::stat((folder / "trusted.txt").c_str(), &after);
    // The same inode shows the file was not replaced: with nothing ticked, nothing is written. A
    // rewrite through a new file would show another inode.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "/usr/bin/bash\r\n");
    EXPECT_TRUE(timer(timers, TimerRole::Burst).isActive());
}

TEST_F(QtMonitorTest, RemoveTheseSaysWhichEntriesStayWhenTheListCannotBeWritten) {
    test::writeFile(folder / "trusted.txt", "/usr/bin/bash\r\n/usr/bin/zsh\r\n");
    ui::QtMonitor& m = start();
    m.window().clickProgramsTab();
    tickEntries(m, {0, 1});
    // Every replace of a file fails, with the fixture's error for it.
    files.failing = {"replace"};
    Q_EMIT m.window().removeTheseRequested();
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "/usr/bin/bash\r\n/usr/bin/zsh\r\n");
    // Both ticked entries are named as not removed, a blank line between, followed by the cause
    // and the system's error text.
    EXPECT_TRUE(message().endsWith(QStringLiteral(
        "/usr/bin/bash\n\n/usr/bin/zsh not removed from trusted list: the trusted list could not be "
        "written (No space left on device)")))
        << message().toStdString();
}

TEST_F(QtMonitorTest, RemoveTheseClickedOnTheLabelActs) {
    test::writeFile(folder / "trusted.txt", "/usr/bin/bash\r\n/usr/bin/zsh\r\n");
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    m.window().clickProgramsTab();
    tickEntries(m, {1});
    // A real mouse click on the link's label, not the signal, so the label's click handling is
    // what is checked.
    QTest::mouseClick(m.window().findChild<QWidget*>(ui::objectName(MainRole::RemoveThese)), Qt::LeftButton);
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "/usr/bin/bash\r\n");
}

} // namespace
} // namespace qv::app

namespace qv::app {
namespace {

TEST_F(QtMonitorTest, AFailedFirstRunSaysSoOnceAndLeavesNoPartOfAList) {
    // Three seeded entries, and every append fails, so the first run cannot finish the list.
    firstRun.entries = {"/usr/bin/a", "/usr/bin/b", "/usr/bin/c"};
    files.failing = {"append"};
    start();
    ASSERT_EQ(prompter.errors.size(), 1u);
    EXPECT_EQ(q(prompter.errors[0].title), QStringLiteral("Quorvane"));
    EXPECT_EQ(q(prompter.errors[0].text),
              QStringLiteral("unexpected failure while creating the trusted list. Error ") +
                  QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message()));
    // No part of the list is left, so the next start sees a first run again and seeds from the
    // start.
    EXPECT_FALSE(test::exists(folder / "trusted.txt")) << "so the next start seeds again";
}

TEST_F(QtMonitorTest, HelpShowsTheTourAndBringsItForwardOnItsPage) {
    test::writeFile(folder / "trusted.txt", "");
    ui::QtMonitor& m = start();
    // A click on the Help link opens the tour on its first page. Two clicks on Next bring it to
    // page 3.
    m.window().findChild<ui::LinkLabel*>(ui::objectName(MainRole::Help))->click();
    QPointer<ui::TourWindow> tour = tourWindow();
    ASSERT_TRUE(tour);
    for (int click = 0; click < 2; ++click) {
        tour->findChild<ui::LinkLabel*>(ui::objectName(TourRole::Next))->click();
    }
    ASSERT_EQ(tour->page(), 3);
    // Asked again while the tour is open, the monitor brings the same window forward and leaves
    // its page as it was.
    Q_EMIT m.window().helpRequested();
    EXPECT_EQ(tourWindow(), tour.data());
    EXPECT_EQ(tour->page(), 3) << "still on its page";

    tour->close();
    // Closing deletes the tour through the event loop. The next request builds a new one, which
    // starts on page 1.
    EXPECT_TRUE(test::eventually([&] { return tour.isNull(); }));
    Q_EMIT m.window().helpRequested();
    ASSERT_NE(tourWindow(), nullptr);
    EXPECT_EQ(tourWindow()->page(), 1) << "a new showing starts again";
}

// An established connection to a.b.c.d:port.
TcpEntry connection(std::uint64_t inode, unsigned char a, unsigned char b, unsigned char c, unsigned char d,
                    std::uint16_t port) {
    TcpEntry entry;
    entry.state = TcpState::Established;
    const unsigned char bytes[4] = {a, b, c, d};
    std::memcpy(&entry.remoteAddress, bytes, sizeof bytes);
    entry.remotePort = htons(port);
    entry.inode = inode;
    return entry;
}

// A scan with two rows, the clicked one selected, then its panel.
class PanelTest : public QtMonitorTest {
protected:
    // Finds the row whose image path matches. When none does, it records a failure and returns an
    // invalid index instead of aborting.
    QModelIndex rowOf(const std::string& path) {
        const ui::ProcessList* list = monitor->window().processList();
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            if (list->rowModel().row(i).image.path == path) {
                return list->model()->index(i, 0);
            }
        }
        ADD_FAILURE() << "no row for " << path;
        return {};
    }

    void click(const std::string& path) {
        ui::ProcessList* list = monitor->window().processList();
        const QModelIndex row = rowOf(path);
        // Selects the row first, then clicks the middle of its rectangle in the viewport, so both
        // the selection and the click signal reach the monitor as a user's click gives them.
        list->setCurrentIndex(row);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
    }

    QString text(MainRole role) { return caption(role); }
    QWidget* widget(MainRole role) { return monitor->window().findChild<QWidget*>(ui::objectName(role)); }
};

TEST_F(PanelTest, AClickFillsThePanelFromTheRow) {
    const std::string changed = program("editor");
    const std::string stranger = program("stranger");
    test::writeFile(folder / "trusted.txt", "");
    // The desktop entry gives the program a name, so the panel shows "Text Editor" instead of the
    // file name.
    desktopEntries.entries[changed] = {"editor.desktop", "Text Editor", "", "1.0"};
    processes.add(10, changed);
    processes.add(11, stranger);
    ui::QtMonitor& m = start();
    // Trusted after start-up, then rewritten, so the next burst finds it changed.
    trust(changed);
    test::writeFile(changed, "patched");
    elapse(timers, TimerRole::Burst);
    m.window().showMainWindow();

    click(changed);
    EXPECT_EQ(text(MainRole::ProgramPath), QString::fromStdString(changed));
    EXPECT_EQ(text(MainRole::ProgramName), QStringLiteral("Text Editor")) << "from its desktop entry";
    // For a changed program the delete link offers recovery, and its tool tip says so.
    EXPECT_EQ(text(MainRole::DeleteThis), QStringLiteral("Recover This"));
    EXPECT_EQ(widget(MainRole::DeleteThis)->toolTip(),
              QStringLiteral("Replace this application with its last trusted copy"));
    for (const MainRole role : {MainRole::IconBox, MainRole::ProgramName, MainRole::ProgramPath,
                                MainRole::TrustThis, MainRole::NotTrusted, MainRole::UnloadThis,
                                MainRole::DeleteThis, MainRole::NameBand, MainRole::ConnectionView}) {
        EXPECT_TRUE(widget(role)->isVisible()) << ui::control(role).name;
    }
    // The panel takes the place of the message box.
    EXPECT_FALSE(widget(MainRole::MessageBox)->isVisible());
    EXPECT_EQ(text(MainRole::ProgramPath).toStdString(), changed);

    // A second click replaces everything; no desktop entry gives the file name, no icon of before stays.
    m.window().setPanelIcon(QIcon(pictures::rowIcon(RowIcon::Trusted)));
    click(stranger);
    EXPECT_EQ(text(MainRole::ProgramPath), QString::fromStdString(stranger));
    // No desktop entry, so the name is the executable's file name, and the link deletes instead of
    // recovering.
    EXPECT_EQ(text(MainRole::ProgramName), QStringLiteral("stranger"));
    EXPECT_EQ(text(MainRole::DeleteThis), QStringLiteral("Delete This"));
    EXPECT_EQ(widget(MainRole::DeleteThis)->toolTip(),
              QStringLiteral("Permanently remove the application from your computer."));
    EXPECT_NE(monitor->window().findChild<QLabel*>(ui::objectName(MainRole::IconBox))->pixmap().toImage(),
              pictures::rowIcon(RowIcon::Trusted).toImage());
}

TEST_F(PanelTest, AClickWithNoSelectedRowLeavesThePanelAsItWas) {
    test::writeFile(folder / "trusted.txt", "");
    processes.add(12, program("one"));
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    // With no row selected, a click signal must leave the panel hidden as it was.
    m.window().processList()->clearSelection();
    Q_EMIT m.window().processListClicked();
    EXPECT_FALSE(widget(MainRole::TrustThis)->isVisible());
}

// The panel's icon from a desktop entry, against a theme tree of the test's own.
class PanelIconTest : public PanelTest {
protected:
    PanelIconTest() {
        // Only the test's own theme tree is searched, with no fallback theme, and loose pictures
        // come from the test's pixmaps folder.
        QIcon::setThemeSearchPaths({QString::fromStdString(folder / "icons")});
        QIcon::setThemeName(QStringLiteral("Chosen"));
        QIcon::setFallbackThemeName(QString());
        QIcon::setFallbackSearchPaths({QString::fromStdString(folder / "pixmaps")});
        // The chosen theme has 48 and 16 pixel folders; hicolor, set up next, has only the 48
        // pixel one.
        theme("Chosen", "Directories=48x48/apps,16x16/apps\n[16x16/apps]\nSize=16\nType=Fixed\n"
                        "[48x48/apps]\nSize=48\nType=Fixed\n");
        theme("hicolor", "Directories=48x48/apps\n[48x48/apps]\nSize=48\nType=Fixed\n");
        std::filesystem::create_directories(folder / "pixmaps");
        // The theme's picture of a program, which a program without an entry's icon gets.
        picture(folder / "icons/Chosen/16x16/apps/application-x-executable.png", 16, Qt::gray);
    }

    void theme(const std::string& name, const std::string& keys) {
        // The 16 pixel folder is made for each theme, even where the index lists only the 48 pixel
        // folder.
        std::filesystem::create_directories(folder / ("icons/" + name + "/16x16/apps"));
        test::writeFile(folder / ("icons/" + name + "/index.theme"), "[Icon Theme]\n" + keys);
    }

    static QImage filled(int size, const QColor& colour) {
        // ARGB32 throughout, so a filled image compares equal to the panel's picture once that is
        // converted to the same format.
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }

    void picture(const std::string& path, int size, const QColor& colour) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // ASSERT here ends only this helper; the calling test goes on after a failed save.
        ASSERT_TRUE(filled(size, colour).save(QString::fromStdString(path), "PNG")) << path;
    }

    // A program whose desktop entry names `icon`.
    std::string programWithIcon(const std::string& name, const std::string& icon) {
        const std::string path = program(name);
        desktopEntries.entries[path] = {name + ".desktop", name, icon, ""};
        return path;
    }

    // Converted to ARGB32, so that its comparison with filled() images does not fail on format
    // alone.
    QImage panelPicture() {
        return monitor->window()
            .findChild<QLabel*>(ui::objectName(MainRole::IconBox))
            ->pixmap()
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    }

    ui::IconLoader* loader() {
        // Found by its object name under the main view, so tests can watch its loaded signal.
        return monitor->mainView().findChild<ui::IconLoader*>(QStringLiteral("iconLoader"));
    }

    // Held for the whole test, while the constructor changes Qt's icon theme settings.
    const test::IconSettings restore;
};

TEST_F(PanelIconTest, TheEntrysIconIsItsFileOrTheThemesPicture) {
    struct Case {
        std::string what;
        std::string icon;
        QColor colour;
    };
    const std::vector<Case> cases{
        {"a file by its path", folder / "pictures/app.png", Qt::red},
        {"the theme's picture of the panel's size", "sized", Qt::green},
        {"hicolor's", "colour", Qt::yellow},
        {"a loose picture", "loose", Qt::cyan},
    };
    // A 32 pixel red file, scaled down, still fills 16 pixels with red.
    picture(folder / "pictures/app.png", 32, Qt::red);
    // The theme has the icon at 48 pixels in blue and 16 pixels in green. The panel must pick the
    // green 16 pixel one.
    picture(folder / "icons/Chosen/48x48/apps/sized.png", 48, Qt::blue);
    picture(folder / "icons/Chosen/16x16/apps/sized.png", 16, Qt::green);
    // Only hicolor has this icon, at 48 pixels; scaled down it is yellow.
    picture(folder / "icons/hicolor/48x48/apps/colour.png", 48, Qt::yellow);
    picture(folder / "pixmaps/loose.png", 16, Qt::cyan);
    test::writeFile(folder / "trusted.txt", "");
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        paths.push_back(programWithIcon("program" + std::to_string(i), cases[i].icon));
        processes.add(static_cast<ProcessId>(30 + i), paths.back());
    }
    start().window().showMainWindow();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        click(paths[i]);
        // Polled, because icons load apart from the click, and each click must end on its own
        // colour.
        EXPECT_TRUE(test::eventually([&] { return panelPicture() == filled(16, cases[i].colour); }));
    }
}

// Whatever an entry's icon names, the click returns and the panel shows the theme's picture of a program,
// as for a program without an entry's icon.
TEST_F(PanelIconTest, AnIconThatCannotBeReadSafelyGivesTheThemesPictureOfAProgram) {
    std::vector<std::string> pipes;
    std::vector<std::pair<std::string, std::string>> programs; // what, path
    // Each hostile case gets two programs: one whose entry names the hostile file by path, and one
    // whose entry names it as a theme icon.
    for (const test::HostileCase& c : test::kHostileCases) {
        const std::string name = c.name;
        test::makeHostile(c.kind, folder / (name + ".png"), pipes);
        programs.emplace_back(name + " by its path", programWithIcon(name, folder / (name + ".png")));
        test::makeHostile(c.kind, folder / ("icons/Chosen/16x16/apps/" + name + ".png"), pipes);
        programs.emplace_back(name + " in the theme", programWithIcon("themed" + name, name));
    }
    const std::string plain = program("plain");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(40, plain);
    int pid = 41;
    for (const auto& [what, path] : programs) {
        processes.add(pid++, path);
    }
    start().window().showMainWindow();
    click(plain);
    const QImage expected = filled(16, Qt::gray);
    // The plain program has no entry icon, so its panel shows the theme's gray picture of a
    // program. This is also the picture expected for every hostile case.
    ASSERT_TRUE(test::eventually([&] { return panelPicture() == expected; }));

    QSignalSpy loads(loader(), &ui::IconLoader::loaded);
    for (const auto& [what, path] : programs) {
        SCOPED_TRACE(what);
        const qsizetype before = loads.size();
        {
            // The watchdog checks whether the click returns in time, so a read blocked on one of
            // the pipes shows up as a failure and not as a hang.
            test::PipeWatchdog watchdog(pipes);
            click(path);
            EXPECT_TRUE(watchdog.returnedInTime()) << "the click waited on a pipe";
        }
        // Still so once the entry's icon is found to be none.
        ASSERT_TRUE(test::eventually([&] {
            // The loaded signals since this click; one whose second argument is a null image shows
            // the entry's icon was found to be none.
            for (qsizetype i = before; i < loads.size(); ++i) {
                if (loads.at(i).at(1).value<QImage>().isNull()) {
                    return true;
                }
            }
            return false;
        }));
        EXPECT_EQ(panelPicture(), expected);
    }
}

// The theme's picture of a program is looked up as safely as an entry's icon.
TEST_F(PanelIconTest, ThePictureOfAProgramThatCannotBeReadSafelyGivesNone) {
    for (const test::HostileCase& c : test::kHostileCases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> pipes;
        const std::string generic = folder / "icons/Chosen/16x16/apps/application-x-executable.png";
        // Removed first, because a hostile kind may need the path to be free before it is made.
        std::filesystem::remove(generic);
        test::makeHostile(c.kind, generic, pipes);
        const std::string plain = program("plain");
        test::writeFile(folder / "trusted.txt", "");
        processes.add(40, plain);
        start().window().showMainWindow();
        QSignalSpy loads(loader(), &ui::IconLoader::loaded);
        {
            test::PipeWatchdog watchdog(pipes);
            click(plain);
            EXPECT_TRUE(watchdog.returnedInTime()) << "the click waited on a pipe";
        }
        // Waits until a load was told, after the hostile generic picture was tried.
        ASSERT_TRUE(test::eventually([&] { return !loads.isEmpty(); }));
        EXPECT_TRUE(panelPicture().isNull());
        // The monitor is destroyed and the picture removed, so the next case starts a new monitor
        // from an empty place.
        monitor.reset();
        std::filesystem::remove(generic);
    }
}

// An icon that takes long to load is shown when it comes, unless another program's panel is up by then.
TEST_F(PanelIconTest, AnIconThatComesLateIsShownIfItsProgramIsStillShown) {
    picture(folder / "pictures/app.png", 16, Qt::red);
    const std::string slow = programWithIcon("slow", folder / "pictures/app.png");
    const std::string plain = program("plain");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(50, slow);
    processes.add(51, plain);
    start().window().showMainWindow();
    click(plain);
    // What the panel shows for a program without an entry icon, the picture to expect while a load
    // is held.
    const QImage fallback = panelPicture();
    // Open again before the monitor ends, whatever fails, so that its loader's thread ends with it.
    const auto reopen = qScopeGuard([this] { iconFiles.setOpen(true); });

    iconFiles.setOpen(false);
    // The load is held at the gate, so the panel keeps its earlier picture until the gate opens.
    click(slow);
    EXPECT_EQ(panelPicture(), fallback) << "in the meantime";
    iconFiles.setOpen(true);
    EXPECT_TRUE(test::eventually([&] { return panelPicture() == filled(16, Qt::red); }));

    QSignalSpy loads(loader(), &ui::IconLoader::loaded);
    iconFiles.setOpen(false);
    // While the slow icon is held, another program's panel is opened. The load still arrives, with
    // a picture, but must not replace the plain program's panel.
    click(slow);
    click(plain);
    iconFiles.setOpen(true);
    ASSERT_TRUE(test::eventually([&] { return !loads.isEmpty(); }));
    EXPECT_FALSE(loads.last().at(1).value<QImage>().isNull());
    EXPECT_EQ(panelPicture(), fallback);
}

TEST_F(PanelTest, ThePanelShowsTheProgramsConnections) {
    const std::string browser = program("browser");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(20, browser);
    // Inode 5 belongs to process 20, and an established entry with that inode is the program's
    // only connection.
    tcpTable.owner[5] = 20;
    TcpEntry established;
    established.state = TcpState::Established;
    established.inode = 5;
    tcpTable.current = std::vector<TcpEntry>{established};
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    click(browser);
    // The list was built as the window came up.
    ASSERT_EQ(m.window().connectionView()->topLevelItemCount(), 1);
    // Column 3 shows the state, here ESTABLISHED.
    EXPECT_EQ(m.window().connectionView()->topLevelItem(0)->text(3), QStringLiteral("ESTABLISHED"));
}

// The view follows the connection list while the panel is open, and shows the connections of the
// clicked program's executable, not of every program of its name.
TEST_F(PanelTest, TheConnectionViewFollowsRebuildsForTheClickedProgramAlone) {
    const std::string browser = program("firefox");
    // A second executable with the same file name in another folder, which owns no connection.
    const std::string copy = folder / "Downloads/firefox";
    real.makeFolder(folder / "Downloads", 0755);
    test::writeFile(copy, "bytes of a copy");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(20, browser);
    processes.add(21, copy);
    // Inodes 5 and 6 both belong to the browser's process, but only 5 is in the table at first.
    tcpTable.owner = {{5, 20}, {6, 20}};
    tcpTable.current = std::vector<TcpEntry>{connection(5, 1, 1, 1, 1, 443)};
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    const auto remoteEnds = [&m] { return test::remoteEnds(m.window()); };

    click(browser);
    ASSERT_TRUE(test::eventually([&] { return remoteEnds() == QStringList{QStringLiteral("1.1.1.1:443")}; }));
    click(copy);
    // Connections go by the clicked executable's processes, not by its name, so the copy shows
    // none.
    EXPECT_EQ(remoteEnds(), QStringList{}) << "a copy of the same name elsewhere";
    click(browser);
    EXPECT_EQ(remoteEnds(), QStringList{QStringLiteral("1.1.1.1:443")});

    // Between two polls the connection closes and another opens, then the last one closes.
    for (const QStringList& shown : {QStringList{QStringLiteral("6.6.6.6:4444")}, QStringList{}}) {
        // The live poll timer must show the table as it is now: first the new connection on inode
        // 6 alone, then nothing.
        tcpTable.current = shown.isEmpty() ? std::vector<TcpEntry>{}
                                           : std::vector<TcpEntry>{connection(6, 6, 6, 6, 6, 4444)};
        EXPECT_TRUE(QTest::qWaitFor([&] { return remoteEnds() == shown; }))
            << "the view shows: " << remoteEnds().join(QLatin1Char(' ')).toStdString();
    }
}

// Nothing can show the connections while the window is out of sight, so the TCP table is not read;
// coming into sight reads it at once, before anything else runs, so that the first click and an open
// panel show the connections of now.
TEST_F(PanelTest, TheConnectionPollRestsWhileTheWindowIsOutOfSight) {
    const std::string browser = program("browser");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(20, browser);
    tcpTable.owner = {{5, 20}, {6, 20}, {7, 20}, {8, 20}};
    tcpTable.current = std::vector<TcpEntry>{connection(5, 1, 1, 1, 1, 443)};
    ui::QtMonitor& m = start();
    // Long enough for several 100 ms polls, had the poll been running.
    QTest::qWait(300);
    EXPECT_EQ(tcpTable.snapshots, 0) << "read while hidden";
    EXPECT_FALSE(timer(timers, TimerRole::TcpPoll).isActive());

    m.window().showMainWindow();
    // Showing the window reads the table at once, exactly one time, before returning, and starts
    // the poll.
    EXPECT_EQ(tcpTable.snapshots, 1) << "read once as the window came up";
    EXPECT_TRUE(timer(timers, TimerRole::TcpPoll).isActive());
    click(browser);
    EXPECT_EQ(test::remoteEnds(m.window()), QStringList{QStringLiteral("1.1.1.1:443")});

    struct Away {
        const char* how;
        std::function<void(ui::MainWindow&)> leave;
    };
    const Away aways[] = {
        {"closed", [](ui::MainWindow& window) { window.close(); }},
        {"hidden", [](ui::MainWindow& window) { window.hide(); }},
        {"minimised", [](ui::MainWindow& window) { window.showMinimized(); }},
    };
    // Each absence opens another connection, on inodes 6, 7 and 8, at ports 8006, 8007 and 8008,
    // so a stale view can never look current.
    std::uint64_t inode = 6;
    for (const Away& away : aways) {
        away.leave(m.window());
        EXPECT_FALSE(timer(timers, TimerRole::TcpPoll).isActive()) << away.how;
        // The connection of before closes and another opens while nobody looks.
        const auto port = static_cast<std::uint16_t>(8000 + inode);
        tcpTable.current = std::vector<TcpEntry>{connection(inode, 6, 6, 6, 6, port)};
        const int read = tcpTable.snapshots;
        QTest::qWait(300);
        EXPECT_EQ(tcpTable.snapshots, read) << away.how;

        // What waits to run (a click here) runs after the rebuild, never inside it.
        QStringList clickSaw{QStringLiteral("nothing yet")};
        // Queued before the window comes back, so it runs only when events are next processed,
        // after showMainWindow has rebuilt the view.
        QMetaObject::invokeMethod(
            &m.window(),
            [&] {
                Q_EMIT m.window().processListClicked();
                clickSaw = test::remoteEnds(m.window());
            },
            Qt::QueuedConnection);
        m.window().showMainWindow();
        const QStringList now{QStringLiteral("6.6.6.6:%1").arg(port)};
        // The table was read exactly once more, while the window came back.
        EXPECT_EQ(tcpTable.snapshots, read + 1) << away.how;
        EXPECT_TRUE(timer(timers, TimerRole::TcpPoll).isActive()) << away.how;
        EXPECT_EQ(test::remoteEnds(m.window()), now) << away.how << ": the open panel";
        // Runs the queued click; it must see the connection of now.
        QCoreApplication::processEvents();
        EXPECT_EQ(clickSaw, now) << away.how;
        ++inode;
    }
}

TEST_F(PanelTest, TheActionLinksActOnTheClickedProgram) {
    const std::string app = program("app");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(30, app);
    // Two processes of the same executable, so an action on the panel reaches every process of it.
    processes.add(31, app);
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    click(app);

    QTest::mouseClick(widget(MainRole::TrustThis), Qt::LeftButton);
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), app + "\r\n");
    EXPECT_TRUE(message().endsWith(QString::fromStdString(app) + QStringLiteral(" added to trusted list")));
    // After the action the message box takes the panel's place, so the program is clicked again
    // before each following action.
    EXPECT_FALSE(widget(MainRole::TrustThis)->isVisible()) << "the panel gave way to the message box";
    EXPECT_TRUE(timer(timers, TimerRole::Burst).isActive());

    click(app);
    QTest::mouseClick(widget(MainRole::NotTrusted), Qt::LeftButton);
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "");
    EXPECT_TRUE(message().endsWith(QStringLiteral(" removed from trusted list")));

    click(app);
    QTest::mouseClick(widget(MainRole::UnloadThis), Qt::LeftButton);
    // Both processes of the clicked program are ended, in the order of their ids.
    EXPECT_EQ(processes.terminated, (std::vector<ProcessId>{30, 31}));
    EXPECT_TRUE(message().endsWith(QStringLiteral("Removing process with ID Ox1F")));
    // Unloading must free the monitor again.
    EXPECT_TRUE(rescans(m)) << "left busy";
}

TEST_F(PanelTest, TheHistoryHoldsEachChangeOfTheUnknownProgramsAndEachAction) {
    const std::string app = program("app");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(30, app);
    ui::QtMonitor& m = start();
    // A burst with the same unknown set as start-up writes nothing to history.
    elapse(timers, TimerRole::Burst);
    m.window().showMainWindow();
    click(app);
    QTest::mouseClick(widget(MainRole::TrustThis), Qt::LeftButton);
    elapse(timers, TimerRole::Burst);
    m.window().clickProgramsTab();
    tickEntries(m, {0});
    Q_EMIT m.window().removeTheseRequested();
    elapse(timers, TimerRole::Burst);

    std::vector<std::string> written;
    for (const LogEntry& entry : history.entries) {
        written.push_back(test::fieldOf(entry, "QV_EVENT") + " " + test::fieldOf(entry, "QV_ACTION") + " " +
                          test::fieldOf(entry, "QV_PROGRAM"));
    }
    // Scan events carry no action, shown as "(none)". After trusting, the program is cleared;
    // after its removal from the list, it is unknown again.
    EXPECT_EQ(written, (std::vector<std::string>{"unknown (none) " + app, "action trust " + app,
                                                 "cleared (none) " + app, "action remove " + app,
                                                 "unknown (none) " + app}))
        << "a rescan of the same set writes nothing";
}

TEST_F(PanelTest, DeleteThisAsksAndRecoverThisRestoresOnTheTimer) {
    const std::string app = program("app");
    const std::string changed = program("changed");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(40, app);
    processes.add(41, changed);
    ui::QtMonitor& m = start();
    trust(changed);
    test::writeFile(changed, "patched");
    elapse(timers, TimerRole::Burst);
    m.window().showMainWindow();

    click(app);
    // The first question is answered no, so the file must stay.
    prompter.answer = false;
    QTest::mouseClick(widget(MainRole::DeleteThis), Qt::LeftButton);
    ASSERT_EQ(prompter.questions.size(), 1u);
    EXPECT_EQ(q(prompter.questions[0].title), QStringLiteral("Quorvane"));
    EXPECT_EQ(q(prompter.questions[0].text), QStringLiteral("Are you sure you want to delete the file") +
                                                 QString::fromStdString(app) +
                                                 QStringLiteral(" permanently ?"));
    EXPECT_TRUE(test::exists(app));
    // Listed again before the second click, so the panel is opened on a running process.
    processes.add(40, app);
    click(app);
    prompter.answer = true;
    QTest::mouseClick(widget(MainRole::DeleteThis), Qt::LeftButton);
    EXPECT_FALSE(test::exists(app));

    click(changed);
    // Recovery asks nothing and is put off to the restore timer, at 1000 ms, so the file stays
    // patched until the timer fires.
    QTest::mouseClick(widget(MainRole::DeleteThis), Qt::LeftButton);
    EXPECT_EQ(prompter.questions.size(), 2u) << "no question for a recovery";
    EXPECT_TRUE(timer(timers, TimerRole::Restore).isActive());
    EXPECT_EQ(timer(timers, TimerRole::Restore).interval(), 1000);
    EXPECT_EQ(test::readFile(changed), "patched");
    elapse(timers, TimerRole::Restore);
    EXPECT_FALSE(timer(timers, TimerRole::Restore).isActive());
    // The restore writes back the trusted copy's bytes and starts the program again through the
    // launcher.
    EXPECT_EQ(test::readFile(changed), "bytes of changed");
    EXPECT_EQ(launcher.started, std::vector<std::string>{changed});
}

} // namespace
} // namespace qv::app

namespace qv::app {
namespace {

TEST_F(PanelTest, ARescanBetweenThePressAndTheReleaseOfAClickDoesNotLoseIt) {
    const std::string first = program("first");
    const std::string second = program("second");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(50, first);
    processes.add(51, second);
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    ui::ProcessList* list = m.window().processList();
    const QPoint at = list->visualRect(rowOf(second)).center();
    // Pressed on the second row; a rescan rebuilds the list before the release.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    elapse(timers, TimerRole::Burst);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    // The release still counts as a click on the program under the press.
    EXPECT_EQ(text(MainRole::ProgramPath).toStdString(), second);
    EXPECT_EQ(text(MainRole::ProgramPath), QString::fromStdString(second));
}

TEST_F(PanelTest, AClickOnARowWhoseProcessEndsMeanwhileOpensNoOtherProgram) {
    std::vector<std::string> paths;
    for (const char* name : {"alpha", "beta", "gamma", "delta", "omega"}) {
        paths.push_back(program(name));
    }
    test::writeFile(folder / "trusted.txt", "");
    for (ProcessId id = 50; id < 55; ++id) {
        processes.add(id, paths[id - 50]);
    }
    ui::QtMonitor& m = start();
    m.window().showMainWindow();
    ui::ProcessList* list = m.window().processList();
    // The press is on the second row, whose process ends before the rescan.
    const QPoint at = list->visualRect(rowOf(paths[1])).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    // The rescan drops that row, so the release falls where another program's row now is.
    processes.remove(51);
    elapse(timers, TimerRole::Burst);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    // Neither a panel nor a selection may come from a click whose row is gone.
    EXPECT_FALSE(widget(MainRole::TrustThis)->isVisible())
        << "panel of " << text(MainRole::ProgramPath).toStdString();
    EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
}

// What Qt draws from a text: for a rich text (so taken where the format is left to Qt and the text
// looks like markup) the plain text of its document, else the text itself. The word joiners that keep
// tool tips from looking like markup draw nothing.
QString drawn(const QString& text, Qt::TextFormat format = Qt::AutoText) {
    QString seen = text;
    // For example, "<b>bold" under AutoText looks like markup, so what is drawn is "bold". A label
    // that shows its text as it is must therefore draw it as plain text.
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument document;
        document.setHtml(text);
        seen = document.toPlainText();
    }
    return seen.remove(QChar(0x2060));
}

// Uses the label's own text format, so a label set to plain text is taken as it stands.
QString drawn(const QLabel* label) {
    return drawn(label->text(), label->textFormat());
}

// What the real message boxes draw of `text`: the information, error and question boxes in turn.
std::vector<QString> drawnInBoxes(const QString& text) {
    std::vector<QString> seen;
    // Every 10 ms the timer looks for an open message box, records what it draws and closes it
    // with No, so the three modal calls below each return.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen.push_back(drawn(box->text(), box->textFormat()));
            box->done(QMessageBox::No);
        }
    });
    answer.start(10);
    ui::MessageBoxPrompter boxes;
    boxes.information(BoxOwner::None, "Quorvane", text.toStdString());
    boxes.error(BoxOwner::None, "Quorvane", text.toStdString());
    boxes.question(BoxOwner::None, "Quorvane", text.toStdString());
    return seen;
}

struct HostileText {
    const char* name;
    // Used both as a folder name and as the program's file name, so one path holds the text twice.
    std::string bytes; // a folder's name and a program's
    // What the text must look like on screen, as UTF-8.
    const char* shown;
};

// Prints only the case's name, so failing cases are named readably in test output.
void PrintTo(const HostileText& text, std::ostream* out) {
    *out << text.name;
}

class HostileTextTest : public PanelTest, public testing::WithParamInterface<HostileText> {};

TEST_P(HostileTextTest, IsShownAsItIsEverywhere) {
    const HostileText& c = GetParam();
    // The program runs from a folder of that name, in a file of that name, beside two other unknown
    // programs.
    real.makeFolder(folder / ("bin/" + c.bytes), 0755);
    // The path is folder/bin/<bytes>/<bytes>, so the hostile text appears twice within the path.
    const std::string path = program(c.bytes + "/" + c.bytes);
    const std::string other = program("other");
    const std::string another = program("another");
    test::writeFile(folder / "trusted.txt", "");
    processes.add(60, path);
    processes.add(61, other);
    processes.add(62, another);
    const QString name = QString::fromUtf8(c.shown);
    const QString shownPath = QString::fromStdString(folder / "bin/") + name + QLatin1Char('/') + name;
    // Lists joined by blank lines, as the popup and the message show them.
    const QString list = shownPath + QStringLiteral("\n\n") + QString::fromStdString(other) +
                         QStringLiteral("\n\n") + QString::fromStdString(another);

    ui::QtMonitor& m = start();
    ui::AlertPopup* popup = alertPopup();
    ASSERT_NE(popup, nullptr);
    const auto* popupList = popup->findChild<QLabel*>(ui::objectName(AlertRole::List));
    EXPECT_EQ(drawn(popupList), list);
    EXPECT_EQ(drawn(popupList->toolTip()),
              QStringLiteral("You can trust these application(s) or unload/remove them permanently"));
    // The tip writes each newline of the lists as CR LF.
    EXPECT_EQ(drawn(m.tray().tip()), tipOf(QStringLiteral("Unknown application(s) ") +
                                           QString(list).replace(QLatin1Char('\n'), QStringLiteral("\r\n"))))
        << "the tip keeps the lists' CR LF pairs";
    EXPECT_TRUE(message().endsWith(QStringLiteral("Unknown application(s) detected. ") + list))
        << message().toStdString();

    m.window().showMainWindow();
    const QModelIndex row = rowOf(path);
    ASSERT_TRUE(row.isValid());
    // The row shows the file name; its tool tip shows the whole path.
    EXPECT_EQ(row.data().toString(), name);
    EXPECT_EQ(drawn(row.data(Qt::ToolTipRole).toString()), shownPath);

    click(path);
    const auto* pathLabel = m.window().findChild<QLabel*>(ui::objectName(MainRole::ProgramPath));
    const auto* nameLabel = m.window().findChild<QLabel*>(ui::objectName(MainRole::ProgramName));
    EXPECT_EQ(drawn(pathLabel), shownPath);
    EXPECT_EQ(drawn(pathLabel->toolTip()), shownPath);
    EXPECT_EQ(drawn(nameLabel), name) << "the file name";
    // Now a desktop entry whose Name is the same bytes, so the name shown comes from the entry,
    // not from the file.
    desktopEntries.entries[path] = {"hostile.desktop", c.bytes, "", ""};
    click(path);
    EXPECT_EQ(drawn(nameLabel), name) << "the desktop entry's Name";

    prompter.answer = false;
    QTest::mouseClick(widget(MainRole::DeleteThis), Qt::LeftButton);
    ASSERT_EQ(prompter.questions.size(), 1u);
    const QString question = QStringLiteral("Are you sure you want to delete the file") + shownPath +
                             QStringLiteral(" permanently ?");
    EXPECT_EQ(q(prompter.questions[0].text), question);
    // The three real message boxes, information, error and question, each draw the question
    // exactly.
    EXPECT_EQ(drawnInBoxes(question), std::vector<QString>(3, question));

    // The list holds lines, so a path with CR LF in it comes back as three entries.
    test::writeFile(folder / "trusted.txt", path + "\r\n");
    m.window().clickProgramsTab();
    QStringList entries;
    const QAbstractItemModel* trusted = m.window().trustedList()->model();
    for (int i = 0; i < trusted->rowCount(); ++i) {
        entries.append(trusted->index(i, 0).data().toString());
    }
    // For the CrLf case the path, folder + "/bin/evil\r\nbash/evil\r\nbash", comes back as three
    // entries: folder + "/bin/evil", "bash/evil" and "bash".
    EXPECT_EQ(entries, QString::fromStdString(path).split(QStringLiteral("\r\n")));
}

// Each case gives the raw bytes and how they must be drawn. Markup and entities are drawn as
// typed, and CR and LF in a name are drawn as their written escapes.
INSTANTIATE_TEST_SUITE_P(Texts, HostileTextTest,
                         testing::Values(HostileText{"Bold", "<b>bold", "<b>bold"},
                                         HostileText{"Font", "<font color=#ffffdc>", "<font color=#ffffdc>"},
                                         HostileText{"Image", "<img src=x.png>", "<img src=x.png>"},
                                         HostileText{"Entity", "&amp;", "&amp;"},
                                         HostileText{"Link", "<a href=x>link", "<a href=x>link"},
                                         HostileText{"LoneLessThan", "<", "<"},
                                         HostileText{"EscapedLessThan", "&lt;b&gt;", "&lt;b&gt;"},
                                         HostileText{"CrLf", "evil\r\nbash", "evil\\x0d\\x0abash"}),
                         [](const testing::TestParamInfo<HostileText>& param) {
                             // Names each instance after its case, as PrintTo does for messages.
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace qv::app
