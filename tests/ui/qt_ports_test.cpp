/*
 * Checks the Qt adapters one at a time. QtTimers builds named QTimers under itself, and
 * QtDispatcher queues work from other threads onto the application thread. QtSettings stores
 * strings in a settings file, QtSession passes on the session manager's save request and the
 * application's end, and QtTimeText formats a time of day in the default locale. Each test drives
 * an adapter through its public calls, then inspects the Qt objects, files or callbacks around it.
 */
#include "support/temp_folder.h"
#include "ui/qt_ports.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QSessionManager>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

using namespace std::chrono_literals;

TEST(QtTimers, MakesNamedTimersOfTheirShapeThatTickOnTheWindowThread) {
    QtTimers timers;
    int ticks = 0;
    // The shape {5ms, true, true} shows up below as a 5 ms, single-shot, precise QTimer. The test
    // starts the returned handle, not the QTimer itself.
    auto once = timers.make("once", {5ms, true, true}, [&] { ++ticks; });
    // The QTimer is a child of timers and carries the given name as its objectName, which is how
    // findChild reaches it.
    auto* timer = timers.findChild<QTimer*>(QStringLiteral("once"));
    ASSERT_NE(timer, nullptr) << "found by its name";
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(timer->interval(), 5);
    EXPECT_FALSE(once->isActive());
    once->start();
    // qWaitFor runs the event loop until the tick arrives or it times out. The timer fires on this
    // thread, so without the loop no tick could come.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks == 1; }));
    // A single-shot timer is inactive again once it has fired.
    EXPECT_FALSE(once->isActive());

    // A timer that goes takes its QTimer along, and a QTimer its owner took along is no fault.
    once.reset();
    EXPECT_EQ(timers.findChild<QTimer*>(QStringLiteral("once")), nullptr);
    auto orphan = std::make_unique<QtTimers>();
    auto left = orphan->make("left", {1ms}, [] {});
    // Here the QtTimers goes before the handle it made, so left outlives its QTimer and must still
    // be destroyable.
    orphan.reset();
    left.reset();
}

TEST(QtDispatcher, RunsWorkPostedFromAnotherThreadOnTheWindowThreadInOrder) {
    QtDispatcher dispatcher;
    std::vector<int> ran;
    std::atomic<bool> elsewhere = false;
    // The thread is joined before any check, so both posts have happened but this thread's event
    // loop has not yet run.
    std::thread([&] {
        dispatcher.post([&] {
            // Compares against the application's thread, so elsewhere stays false when the work
            // runs there.
            elsewhere = QThread::currentThread() != QCoreApplication::instance()->thread();
            ran.push_back(1);
        });
        dispatcher.post([&] { ran.push_back(2); });
    }).join();
    EXPECT_TRUE(ran.empty()) << "queued, not run on the poster's thread";
    // Running the event loop delivers the queued work, and the vector's order shows it ran first
    // in, first out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_FALSE(elsewhere);
}

TEST(QtSettings, StoresAndReadsBackUnderTheOrganisationAndApplication) {
    test::TempFolder folder;
    // Points native user-scope settings into the temporary folder, so no real user file is read or
    // left behind. The check below expects the .conf file under the organisation's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path()));
    QtSettings settings(QStringLiteral("Quorvane"),
                        QStringLiteral("Quorvane - Free Realtime Application Monitor"));
    // A key that was never written reads as nullopt, not as an empty string.
    EXPECT_EQ(settings.read("a/type"), std::nullopt);
    settings.write("a/type", "low");
    EXPECT_EQ(settings.read("a/type"), "low");
    EXPECT_TRUE(test::exists(folder / "Quorvane/Quorvane - Free Realtime Application Monitor.conf"))
        << "where earlier versions kept the level";
}

TEST(QtSession, ASaveRequestSavesAndTheApplicationsEndEnds) {
    // The test depends on the application having a QSessionManager child and stops here without
    // one.
    QSessionManager* manager = qApp->findChild<QSessionManager*>();
    ASSERT_NE(manager, nullptr);
    QtSession session;
    int saves = 0;
    int ends = 0;
    session.follow([&] { ++saves; }, [&] { ++ends; });
    // Emits the signal the session manager sends when it asks for a save. Only the save callback
    // may run.
    Q_EMIT qApp->commitDataRequest(*manager);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(ends, 0);
    // quit is queued, so exec() returns after one pass. ends reaches 1 only after that, which ties
    // the end callback to the application's quit and not to the save request.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(ends, 1);
}

TEST(QtTimeText, IsTheLocalesLongTimeWithoutItsZone) {
    const QLocale before;
    // Built from today's date in local time, so the formatter converts the time point back to
    // 16:57:35.
    const QDateTime local(QDate::currentDate(), QTime(16, 57, 35));
    const auto time =
        std::chrono::system_clock::time_point(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    const struct {
        QLocale locale;
        const char* time;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "4:57:35 PM"},
        {QLocale(QLocale::German, QLocale::Germany), "16:57:35"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "16:57:35"},
    };
    for (const auto& c : cases) {
        // Each case sets the default locale before it makes a fresh QtTimeText.
        QLocale::setDefault(c.locale);
        // Newer locale data puts a narrow no-break space before "PM".
        EXPECT_EQ(
            QString::fromStdString(QtTimeText().timeOfDay(time)).replace(QChar(0x202F), QLatin1Char(' ')),
            QString::fromLatin1(c.time));
    }
    // Restores the default locale so later tests in the same process see the one they started
    // with.
    QLocale::setDefault(before);
}

} // namespace
} // namespace qv::ui
