/*
 * Runs a whole Monitor against fake front-end ports, fake views and the shared services fixture,
 * and follows it from create() through load() to its end. create() registers autostart, makes the
 * cache folder and may refuse the system. load() takes the single-instance lock, seeds the trusted
 * list on a first run, restores the refresh level, gives the first verdict and starts the timers.
 * Later cases drive the running monitor through its tray, its window links, session requests and
 * process events. They also check that exit, the end of the session and saves write the refresh
 * level under "a/type" and call the finish callback at most once.
 */
#include "app/monitor.h"
#include "app/refresh_level.h"
#include "support/fake_front_end.h"
#include "support/fake_views.h"
#include "support/services_fixture.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

using namespace std::chrono_literals;

class MonitorTest : public testing::Test, protected test::ServicesFixture {
protected:
    // The clock is set to 16:57:35 after the epoch, which is the time of day expected at the head
    // of the start-up message.
    MonitorTest() { clock.time = std::chrono::system_clock::time_point(16h + 57min + 35s); }

    // The program path, the data folder and the web address; the fourth field is left empty.
    Places places() const { return Places{folder / "qvmon", folder.path(), "file:///doc/README.md", {}}; }

    std::unique_ptr<Monitor> made(Places where) {
        // Default Timings. Each exit code passed to the finish callback is recorded in finished,
        // so a case can count how many times the monitor ended.
        return std::make_unique<Monitor>(services(), front.ports(), views.views(), std::move(where),
                                         Timings{}, [this](int code) { finished.push_back(code); });
    }

    // Starts a monitor the way qvmon does, up to its first verdict.
    Monitor& start() {
        monitor = made(places());
        EXPECT_TRUE(monitor->create());
        EXPECT_EQ(monitor->load(), Monitor::StartUp::Started);
        return *monitor;
    }

    int listReads() const {
        // Each scan reads trusted.txt, so the number of opens of that file counts the scans.
        return static_cast<int>(std::count(files.opened.begin(), files.opened.end(), folder / "trusted.txt"));
    }

    test::FakeFrontEnd front;
    test::FakeViews views;
    std::vector<int> finished;
    std::unique_ptr<Monitor> monitor;
};

TEST_F(MonitorTest, CreationRegistersAutostartAndMakesThePrivateCacheFolder) {
    const auto created = made(places());
    ASSERT_TRUE(created->create());
    // Autostart is registered with the program path from Places.
    EXPECT_EQ(autostart.added, std::vector<std::string>{folder / "qvmon"});
    // The cache folder is made private to the user, with mode 0700.
    EXPECT_EQ(test::modeOf(folder / "cache"), 0700u);
    EXPECT_FALSE(front.prompter.anyBox());
}

TEST_F(MonitorTest, ARefusedSystemGetsItsBoxAfterAutostartAndCacheFolder) {
    refusal = "This system cannot be monitored";
    const auto refused = made(places());
    EXPECT_FALSE(refused->create());
    ASSERT_EQ(front.prompter.boxes.size(), 1u);
    // With BoxOwner::None the refusal box has no window to sit over; no window has been shown at
    // this point.
    EXPECT_EQ(front.prompter.boxes[0].owner, BoxOwner::None);
    EXPECT_EQ(front.prompter.boxes[0].title, "Quorvane");
    EXPECT_EQ(front.prompter.boxes[0].text, "This system cannot be monitored");
    // The refusal comes after both the autostart registration and the cache folder, and neither is
    // undone.
    EXPECT_EQ(autostart.added.size(), 1u);
    EXPECT_TRUE(test::exists(folder / "cache"));
}

TEST_F(MonitorTest, WithoutADataFolderItSaysSoAndDoesNothingElse) {
    // With no data folder the monitor has nowhere for its list or cache, so create() fails before
    // any other step.
    const auto refused = made(Places{folder / "qvmon", {}, {}, {}});
    EXPECT_FALSE(refused->create());
    ASSERT_EQ(front.prompter.errors.size(), 1u);
    EXPECT_EQ(
        front.prompter.errors[0].text,
        "Quorvane cannot start: it finds no folder for its data. Set HOME, or XDG_DATA_HOME, to the full "
        "path of a folder of yours and start Quorvane again.");
    EXPECT_TRUE(autostart.added.empty()) << "a start at each log-in would fail the same way";
}

TEST_F(MonitorTest, StartUpTakesItsStepsInOrderAndEndsHiddenWithTheFirstVerdictAndTheTimersRunning) {
    // A process running the monitor's own program is present so that the first verdict has
    // something to judge and still comes out Safe.
    processes.add(100, folder / "qvmon"); // the monitor itself, never unknown
    start();
    EXPECT_EQ(views.main.steps,
              (std::vector<std::string>{"adjustLayout", "styleMessageBox", "showFooter", "blendMessageBox"}));
    // The instance guard is asked to lock the data folder.
    EXPECT_EQ(front.guards.folders, std::vector<std::string>{folder.path()});
    EXPECT_FALSE(views.main.visible);
    // A first run writes the seeded program into the list, each line ending in CRLF.
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "/usr/bin/seeded-program\r\n")
        << "a first run seeds the list";
    EXPECT_EQ(views.windows.tours.size(), 1u) << "a first run shows the tour";
    // The first run also starts one hidden program with these arguments.
    EXPECT_EQ(launcher.startedHidden, (std::vector<std::vector<std::string>>{{"fw", "on"}}));
    EXPECT_TRUE(views.tray.shown);
    EXPECT_EQ(views.tray.tip, trayTip("Quorvane - Safe"));
    ASSERT_TRUE(views.main.look);
    EXPECT_EQ(views.main.look->banner, Verdict::Safe);
    EXPECT_EQ(views.main.rows.size(), 1u);
    EXPECT_EQ(views.main.message, "16:57:35\n\nQuorvane started\nLoading Trusted applications list ..");
    // With no level stored the menu is set to High, which differs from the menu's own default of
    // Medium shown further down.
    EXPECT_EQ(views.main.checkedLevel(), RefreshLevel::High) << "no level stored yet";

    EXPECT_TRUE(front.timers.isActive(TimerRole::Events));
    EXPECT_TRUE(front.timers.isActive(TimerRole::Minutes));
    EXPECT_FALSE(front.timers.isActive(TimerRole::Burst));
    EXPECT_FALSE(front.timers.isActive(TimerRole::TcpPoll))
        << "the connection poll rests while the window is hidden";
    // Start-up leaves nothing posted to the dispatcher.
    EXPECT_EQ(front.dispatcher.runPosted(), 0);
}

TEST_F(MonitorTest, AnExistingListMeansNoFirstRun) {
    // Any existing list counts, even an empty one, so no tour, no hidden launch, and the file
    // stays as it was.
    test::writeFile(folder / "trusted.txt", "");
    start();
    EXPECT_TRUE(views.windows.tours.empty());
    EXPECT_TRUE(launcher.startedHidden.empty());
    EXPECT_EQ(test::readFile(folder / "trusted.txt"), "");
}

TEST_F(MonitorTest, AFirstRunNamesTheProgramsItCouldNotCopyAfterTheFirstVerdict) {
    const std::string folderInTheWay = folder / "bin/in-the-way";
    // A folder sits where a program would be, so no trusted copy can be taken of it during the
    // first run.
    real.makeFolder(folderInTheWay, 0755);
    firstRun.entries = {program("fine"), folderInTheWay};
    processes.add(900, program("stranger"));
    start();
    EXPECT_FALSE(front.prompter.anyBox());
    // The uncopied entry is reported in the window's message area instead of a box, after the
    // first verdict.
    EXPECT_EQ(views.main.message,
              "16:57:35\n\nTrusted list created, but no trusted copy could be taken of these "
              "programs, which read as changed when they run: " +
                  folderInTheWay);
}

TEST_F(MonitorTest, ASecondStartAsksTheFirstForItsWindowAndEndsBeforeScanning) {
    // Maps each instance-guard outcome to the start-up result and to whether the user gets the
    // guard's error text. Only OtherShown, where the first instance answered, ends silently.
    const struct {
        InstanceGuard::Outcome outcome;
        Monitor::StartUp startUp;
        bool told;
    } cases[] = {
        {InstanceGuard::Outcome::OtherShown, Monitor::StartUp::OtherShown, false},
        {InstanceGuard::Outcome::OtherSilent, Monitor::StartUp::Failed, true},
        {InstanceGuard::Outcome::Failed, Monitor::StartUp::Failed, true},
    };
    for (const auto& c : cases) {
        front.guards.outcome = c.outcome;
        front.guards.problem = "Quorvane cannot start: the lock.";
        // Errors and file opens are cleared each round so the counts below belong to this start
        // alone.
        front.prompter.errors.clear();
        files.opened.clear();
        const auto second = made(places());
        ASSERT_TRUE(second->create());
        EXPECT_EQ(second->load(), c.startUp);
        EXPECT_FALSE(views.tray.shown) << "its icon came and went";
        EXPECT_EQ(listReads(), 0) << "no scan";
        EXPECT_FALSE(front.timers.isActive(TimerRole::Events));
        EXPECT_FALSE(front.timers.isActive(TimerRole::TcpPoll));
        ASSERT_EQ(front.prompter.errors.size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(front.prompter.errors[0].text, "Quorvane cannot start: the lock.");
        }
    }
}

TEST_F(MonitorTest, ALaterStartShowsTheWindow) {
    start();
    // The guard's showRequested callback is how a later start reaches this instance.
    ASSERT_TRUE(front.guards.showRequested);
    front.guards.showRequested();
    EXPECT_TRUE(views.main.seen);
    // Showing the window starts the connection poll that was resting while the window was hidden.
    EXPECT_TRUE(front.timers.isActive(TimerRole::TcpPoll)) << "the connection poll follows the window";
}

TEST_F(MonitorTest, AClickOnTheTrayOpensItsMenuAfterTheDoubleClickTimeAndADoubleClickShowsTheWindow) {
    start();
    // 400 ms is the wait that lets a second click turn into a double click before the menu opens.
    EXPECT_EQ(front.timers.interval(TimerRole::TrayMenu), 400ms);
    views.tray.user.clicked();
    EXPECT_EQ(views.tray.menus, 0) << "a second click may come yet";
    // Only when the wait ends does the single click open the menu, and the window stays hidden.
    front.timers.fire(TimerRole::TrayMenu);
    EXPECT_EQ(views.tray.menus, 1);
    EXPECT_FALSE(views.main.seen);

    views.tray.user.clicked();
    views.tray.user.doubleClicked();
    // A double click stops the pending menu wait and shows the window, so no menu follows.
    EXPECT_FALSE(front.timers.isActive(TimerRole::TrayMenu));
    EXPECT_TRUE(views.main.seen);

    views.main.setSeen(false);
    // The tray menu's show action also brings the hidden window back.
    views.tray.user.show();
    EXPECT_TRUE(views.main.seen);
}

TEST_F(MonitorTest, ExitRemovesTheIconSavesTheLevelAndEnds) {
    start();
    views.main.checkLevel(RefreshLevel::Low);
    // The click leaves the menu wait running, and exit has to stop it.
    views.tray.user.clicked();
    views.tray.user.exit();
    EXPECT_FALSE(views.tray.shown);
    EXPECT_FALSE(front.timers.isActive(TimerRole::TrayMenu));
    EXPECT_EQ(finished, std::vector<int>{0});
    // The level checked in the menu is saved as its setting value, "low" for Low.
    EXPECT_EQ(front.settings.values["a/type"], "low");

    // Ended, it ends once.
    monitor->exit();
    // A second exit and an end of session after the first end each leave the finish count at one.
    monitor->endSession();
    EXPECT_EQ(finished.size(), 1u);
}

TEST_F(MonitorTest, TheEndOfTheSessionSavesTheLevelAndClosesTheWindow) {
    start();
    views.main.showWindow();
    views.main.checkLevel(RefreshLevel::Medium);
    front.session.askToEnd();
    // The window closes for the session end and the monitor finishes with code 0.
    EXPECT_TRUE(views.main.closedForSessionEnd);
    EXPECT_EQ(finished, std::vector<int>{0});
    EXPECT_TRUE(views.tray.shown) << "this way out leaves the icon";
    // Medium is saved as "med".
    EXPECT_EQ(front.settings.values["a/type"], "med");
}

TEST_F(MonitorTest, ASaveRequestOfTheSessionSavesTheLevelOnceStartedAndMonitoringGoesOn) {
    front.settings.values["a/type"] = "low";
    monitor = made(places());
    // Before start-up restored the level, the stored one is still the user's.
    front.session.askToSave();
    EXPECT_EQ(front.settings.writes, 0);
    ASSERT_TRUE(monitor->create());
    ASSERT_EQ(monitor->load(), Monitor::StartUp::Started);
    EXPECT_EQ(views.main.checkedLevel(), RefreshLevel::Low);
    views.main.checkLevel(RefreshLevel::High);
    front.session.askToSave();
    EXPECT_EQ(front.settings.values["a/type"], "high");
    // A save request only writes the level and leaves the monitor running.
    EXPECT_TRUE(finished.empty()) << "a cancelled log-out or a checkpoint ends nothing";
    EXPECT_TRUE(front.timers.isActive(TimerRole::Events));
}

TEST_F(MonitorTest, AnEndAskedForDuringStartUpComesAfterItsLastStepWithTheUsersLevel) {
    // The first run fails and says so in a box; the end is asked for while the box is open, as a
    // signal or the tray's Exit would be from the box's event loop.
    const struct {
        const char* way;
        // The way of ending is a pointer to a Monitor member, called below through the ->* syntax.
        void (Monitor::*end)();
        bool iconStays;
    } cases[] = {{"end of session", &Monitor::endSession, true}, {"Exit", &Monitor::exit, false}};
    // Failing appends make the first run's list seeding fail, which raises an error box during
    // load().
    files.failing = {"append"};
    for (const auto& c : cases) {
        front.settings.values["a/type"] = "low";
        finished.clear();
        front.prompter.errors.clear();
        front.prompter.dismissals = 0;
        // A fresh data folder per round, with no list in it, makes each round a first run.
        test::TempFolder own;
        const auto m = made(Places{own / "qvmon", own.path(), {}, {}});
        // 99 is a sentinel, so a hook that never ran fails the check against 0.
        std::size_t endedDuringBox = 99;
        std::string levelDuringBox;
        front.prompter.duringError = [&] {
            ((*m).*c.end)();
            // Read while the box is open: the end has been asked for but not carried out yet.
            endedDuringBox = finished.size();
            // The stored level is still the user's "low" at this point; saving the menu's not yet
            // restored level here would lose it.
            levelDuringBox = front.settings.values["a/type"];
        };
        ASSERT_TRUE(m->create());
        EXPECT_EQ(m->load(), Monitor::StartUp::Started) << c.way;
        EXPECT_EQ(front.prompter.errors.size(), 1u) << c.way;
        // Nothing has ended while the box is open; the requested end waits for start-up's last
        // step.
        EXPECT_EQ(endedDuringBox, 0u) << c.way;
        EXPECT_EQ(levelDuringBox, "low") << c.way;
        // The requested end closes the open box, so at least one dismissal is recorded.
        EXPECT_GE(front.prompter.dismissals, 1) << c.way << ": the box was not closed";
        // After load() returns, the deferred end has run once, with the restored "low" saved.
        EXPECT_EQ(finished, std::vector<int>{0}) << c.way;
        EXPECT_EQ(front.settings.values["a/type"], "low") << c.way;
        EXPECT_EQ(views.tray.shown, c.iconStays) << c.way;
        front.prompter.duringError = nullptr;
    }
}

TEST_F(MonitorTest, TheRefreshLevelComesBackFromTheSettings) {
    const struct {
        std::optional<std::string> stored;
        RefreshLevel checked;
        const char* saved;
    } cases[] = {
        {std::nullopt, RefreshLevel::High, "high"},
        {"low", RefreshLevel::Low, "low"},
        {"med", RefreshLevel::Medium, "med"},
        // Anything else leaves the menu's own level, Medium.
        {"fast", RefreshLevel::Medium, "med"},
    };
    for (const auto& c : cases) {
        // The setting is erased first so that a missing value really is missing in the nullopt
        // case.
        front.settings.values.erase("a/type");
        if (c.stored) {
            front.settings.values["a/type"] = *c.stored;
        }
        // Own views and a fresh data folder per round keep each round's menu and list apart from
        // the fixture's.
        test::FakeViews own;
        test::TempFolder data;
        Monitor m(services(), front.ports(), own.views(), Places{data / "qvmon", data.path(), {}, {}},
                  Timings{}, [](int) {});
        ASSERT_TRUE(m.create());
        ASSERT_EQ(m.load(), Monitor::StartUp::Started);
        EXPECT_EQ(own.main.checkedLevel(), c.checked) << c.saved;
        // Exit writes the checked level back, so an unknown stored value is replaced with "med".
        m.exit();
        EXPECT_EQ(front.settings.values["a/type"], c.saved);
    }
}

TEST(RefreshLevel, EachLevelHasItsSettingValueAndNoOtherValueNamesOne) {
    const struct {
        RefreshLevel level;
        const char* value;
    } cases[] = {{RefreshLevel::High, "high"}, {RefreshLevel::Medium, "med"}, {RefreshLevel::Low, "low"}};
    for (const auto& c : cases) {
        EXPECT_EQ(settingValue(c.level), c.value);
        EXPECT_EQ(levelNamed(c.value), c.level);
    }
    // levelNamed matches case for case, so "HIGH" names no level; an empty value names none
    // either.
    EXPECT_EQ(levelNamed("HIGH"), std::nullopt);
    EXPECT_EQ(levelNamed(""), std::nullopt);
}

TEST_F(MonitorTest, TheWindowsLinksReachTheirParts) {
    // A list already there means no first-run tour, so the one tour below comes from the help
    // link.
    test::writeFile(folder / "trusted.txt", "/usr/bin/bash\r\n");
    start();
    views.main.user.webLink();
    EXPECT_EQ(front.shell.opened, std::vector<std::string>{"file:///doc/README.md"});
    views.main.user.help();
    EXPECT_EQ(views.windows.tours.size(), 1u);
    views.main.user.about();
    ASSERT_EQ(front.prompter.boxes.size(), 1u);
    // The about text names the event source the services fixture provides.
    EXPECT_NE(front.prompter.boxes[0].text.find("through the fake."), std::string::npos);
    views.main.user.tabClicked(Tab::Programs);
    ASSERT_TRUE(views.main.trustedEntries);
    EXPECT_EQ(*views.main.trustedEntries, std::vector<std::string>{"/usr/bin/bash"});
    // Removing entries from the list starts a rescan burst.
    views.main.user.removeThese();
    EXPECT_TRUE(front.timers.isActive(TimerRole::Burst)) << "a change to the list rescans";
    views.main.user.exit();
    EXPECT_EQ(finished, std::vector<int>{0});
}

TEST_F(MonitorTest, ProcessEventsShowCheckingAndTheBurstScans) {
    test::writeFile(folder / "trusted.txt", "");
    start();
    ASSERT_NE(events, nullptr);
    // Opens during start-up are cleared so the scan count below starts from zero.
    files.opened.clear();
    processes.add(600, program("stranger"));
    // One pending process start, taken at the next event tick.
    events->pending = {1, 0, 0};
    front.timers.fire(TimerRole::Events);
    EXPECT_EQ(views.tray.pictures.back(), TrayPicture::Checking);
    // Firing BurstStart runs the first scan of the burst, which reads the list once.
    front.timers.fire(TimerRole::BurstStart);
    EXPECT_EQ(listReads(), 1);
    // The unknown process turns the banner to Information, puts the program picture on the tray
    // and opens an alert popup.
    EXPECT_EQ(views.main.look->banner, Verdict::Information);
    EXPECT_EQ(views.tray.pictures.back(), TrayPicture::Program);
    ASSERT_NE(views.windows.openAlert(), nullptr);
    views.windows.openAlert()->click();
    EXPECT_TRUE(views.main.seen) << "a click on the popup shows the window";
}

} // namespace
} // namespace qv::app
