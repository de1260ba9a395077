/*
 * Drives a PanelPresenter over fake views and the fixture's services, with a real TrustedList and
 * SnapshotStore in a temporary folder. A click on a selected process row fills the detail panel.
 * The panel's links change the list, end the program's processes or ask before deleting it, and
 * each list change calls the rescan callback. The presenter also switches the panes for each tab,
 * and runs the TCP connection poll only while the main window is seen, rebuilding the list only
 * when it changed.
 */
#include "app/panel_presenter.h"
#include "base/display_text.h"
#include "support/fake_front_end.h"
#include "support/fake_views.h"
#include "support/services_fixture.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

class PanelPresenterTest : public testing::Test, protected test::ServicesFixture {
protected:
    PanelPresenterTest() {
        clock.time = std::chrono::system_clock::time_point(std::chrono::hours(10));
        // An empty list file exists from the start, so list reads and writes work on a real file.
        test::writeFile(listPath, "");
        // The fake window reports visibility changes to followWindow, so setSeen is what starts
        // and stops the connection poll.
        views.main.user.seenChanged = [this](bool seen) { presenter.followWindow(seen); };
    }

    // Selects the row of a process of `path`, as the scan would list it, and clicks it.
    void click(ProcessId id, const std::string& path, RowIcon icon) {
        ProcessRow row;
        row.id = id;
        row.image.path = path;
        // The name is what follows the last slash; with no slash, rfind returns npos, npos + 1
        // wraps to 0, and the whole path becomes the name.
        row.image.name = path.substr(path.rfind('/') + 1);
        row.icon = icon;
        views.main.selected = row;
        // openPanel reads the row from the view's selection, not from a parameter.
        presenter.openPanel();
    }

    std::vector<std::string> remoteEnds() const {
        std::vector<std::string> ends;
        for (const ProgramConnection& connection : views.main.connections) {
            // Each connection is reduced to its remote end, written as address:port.
            ends.push_back(connection.remoteEnd);
        }
        return ends;
    }

    const std::string listPath = folder / "trusted.txt";
    test::FakeFrontEnd front;
    test::FakeViews views;
    BusyFlag busy;
    Services platform = services();
    // Members are built in the order they are declared, so the store and the list exist before the
    // presenter that takes them.
    SnapshotStore snapshots{files, flavour, folder.path()};
    TrustedList trusted{files, flavour, snapshots, busy, listPath, folder / "trustedb.txt"};
    VerdictPresenter verdicts{views.main, views.tray, views.windows, front.ports(), clock, [] {}};
    // Counts calls of the presenter's rescan callback.
    int rescans = 0;
    PanelPresenter presenter{platform,  front.ports(),        trusted, snapshots, busy, views.main, verdicts,
                             Timings{}, [this] { ++rescans; }};
};

TEST_F(PanelPresenterTest, AClickFillsThePanelFromTheRowAndItsDesktopEntry) {
    // The newline in the name checks that the panel shows the path as display text, not raw.
    const std::string editor = program("editor\n");
    desktopEntries.entries[editor] = {"editor.desktop", "Text Editor", "accessories-text-editor", "1.0"};
    const std::string stranger = program("stranger");
    const struct {
        const std::string& path;
        RowIcon icon;
        const char* name;
        // The panel's fourth link: Recover This for a changed program and Delete This for the
        // others.
        const char* fourth;
        const char* entryIcon;
    } cases[] = {
        {editor, RowIcon::Changed, "Text Editor", "Recover This", "accessories-text-editor"},
        {stranger, RowIcon::Unknown, "stranger", "Delete This", ""},
        {stranger, RowIcon::Trusted, "stranger", "Delete This", ""},
    };
    for (const auto& c : cases) {
        click(7, c.path, c.icon);
        ASSERT_TRUE(views.main.panel) << c.name;
        EXPECT_TRUE(views.main.panes.detailPanel);
        EXPECT_FALSE(views.main.panes.messageBox) << "the panel takes its place";
        EXPECT_EQ(views.main.panel->path, displayText(c.path)) << "shown as display text";
        EXPECT_EQ(views.main.panel->programName, c.name);
        EXPECT_EQ(views.main.panel->fourthLink, c.fourth);
        EXPECT_EQ(views.main.panel->icon.entryIcon, c.entryIcon);
    }
}

TEST_F(PanelPresenterTest, AClickWithNoSelectedRowOpensNothing) {
    views.main.selected.reset();
    presenter.openPanel();
    EXPECT_FALSE(views.main.panel);
    EXPECT_FALSE(views.main.panes.detailPanel);
}

TEST_F(PanelPresenterTest, TheLinksActOnTheClickedProgramAndAskForARescan) {
    const std::string app = program("app");
    processes.add(30, app);
    processes.add(31, app);
    // Two processes run the same program; the row clicked is process 30.
    click(30, app, RowIcon::Unknown);

    presenter.trustThis();
    // Trusting adds the program's path with a CRLF ending.
    EXPECT_EQ(test::readFile(listPath), app + "\r\n");
    EXPECT_FALSE(views.main.panes.detailPanel) << "the panel gave way to the message box";
    EXPECT_TRUE(views.main.panes.messageBox);
    EXPECT_NE(views.main.message.find(app + " added to trusted list"), std::string::npos);
    EXPECT_EQ(rescans, 1);

    click(30, app, RowIcon::Trusted);
    presenter.notTrusted();
    EXPECT_EQ(test::readFile(listPath), "");

    click(30, app, RowIcon::Unknown);
    presenter.unloadThis();
    // Unloading ends every process of the clicked program, 31 as well as 30, and leaves busy
    // clear.
    EXPECT_EQ(processes.terminated, (std::vector<ProcessId>{30, 31}));
    EXPECT_FALSE(busy.isSet());
}

TEST_F(PanelPresenterTest, DeleteThisAsksOverTheWindowWithItsBreaksAsLines) {
    const std::string app = program("app");
    click(40, app, RowIcon::Unknown);
    // The prompter answers no to the delete question.
    front.prompter.answer = false;
    presenter.deleteOrRecover();
    ASSERT_EQ(front.prompter.questions.size(), 1u);
    EXPECT_EQ(front.prompter.questions[0].owner, BoxOwner::MainWindow);
    EXPECT_EQ(front.prompter.questions[0].title, "Quorvane");
    // The question is shown with plain line breaks, with no carriage returns left in its text.
    EXPECT_EQ(front.prompter.questions[0].text.find('\r'), std::string::npos);
    EXPECT_NE(front.prompter.questions[0].text.find(app), std::string::npos);
    // With the answer no, the file is kept.
    EXPECT_TRUE(test::exists(app)) << "answered no";
}

TEST_F(PanelPresenterTest, TheConnectionPollRunsWhileTheWindowIsSeenAndRebuildsOnlyOnAChange) {
    const std::string browser = program("browser");
    processes.add(20, browser);
    connect(20, 5, {1, 1, 1, 1}, 443);
    presenter.startPolling();
    // startPolling with the window hidden only arms the poll in name; the timer stays off and no
    // table is read.
    EXPECT_FALSE(front.timers.isActive(TimerRole::TcpPoll)) << "the window is out of sight";
    EXPECT_EQ(tcpTable.snapshots, 0);
    EXPECT_EQ(front.timers.interval(TimerRole::TcpPoll), std::chrono::milliseconds(100));

    views.main.setSeen(true);
    EXPECT_TRUE(front.timers.isActive(TimerRole::TcpPoll));
    // The table is read at once when the window comes up, not at the next tick.
    EXPECT_EQ(tcpTable.snapshots, 1) << "read at once as the window came up";
    // The rebuild runs no pending events, so a click cannot land in the middle of it.
    EXPECT_EQ(front.dispatcher.eventRuns, 0) << "no click may run inside that rebuild";

    click(20, browser, RowIcon::Trusted);
    EXPECT_EQ(remoteEnds(), std::vector<std::string>{"1.1.1.1:443"});
    const int rebuilds = views.main.connectionRebuilds;
    front.timers.fire(TimerRole::TcpPoll);
    // An unchanged table leaves the list as it is.
    EXPECT_EQ(views.main.connectionRebuilds, rebuilds) << "nothing changed";
    connect(20, 6, {6, 6, 6, 6}, 4444);
    front.timers.fire(TimerRole::TcpPoll);
    EXPECT_EQ(remoteEnds(), (std::vector<std::string>{"1.1.1.1:443", "6.6.6.6:4444"}));

    views.main.setSeen(false);
    EXPECT_FALSE(front.timers.isActive(TimerRole::TcpPoll));
}

TEST_F(PanelPresenterTest, EachTabShowsItsPanesAndClosesThePanel) {
    // The Panes fields are compared in the order they are declared; the monitor tab shows the
    // first two.
    const app::Panes monitor{true, true, false, false, false};
    const app::Panes programs{false, false, false, true, false};
    const app::Panes updates{false, false, false, false, true};
    const struct {
        Tab tab;
        app::Panes panes;
    } steps[] = {
        {Tab::Updates, updates},
        // The notice shown before stays beneath the trusted list.
        {Tab::Programs, app::Panes{false, false, false, true, true}},
        {Tab::Monitor, monitor},
        {Tab::Programs, programs},
        {Tab::Programs, programs},
        {Tab::Monitor, monitor},
    };
    const std::string app = program("app");
    for (const auto& step : steps) {
        // Each step clicks a row first, so every tab change has an open panel to close.
        click(1, app, RowIcon::Unknown);
        presenter.tabClicked(step.tab);
        EXPECT_EQ(views.main.tab, step.tab);
        EXPECT_EQ(views.main.panes, step.panes) << static_cast<int>(step.tab);
    }
}

TEST_F(PanelPresenterTest, TheProgramsTabShowsTheEntriesAndRemovesTheTickedOnes) {
    test::writeFile(listPath, "/usr/bin/bash\r\n /opt/spaced \r\n/usr/bin/zsh\r\n");
    presenter.tabClicked(Tab::Programs);
    ASSERT_TRUE(views.main.trustedEntries);
    // Entries are split on CRLF and kept as written.
    EXPECT_EQ(*views.main.trustedEntries,
              (std::vector<std::string>{"/usr/bin/bash", " /opt/spaced ", "/usr/bin/zsh"}))
        << "a path may begin and end with blanks";
    EXPECT_FALSE(busy.isSet());

    views.main.ticked = {"/usr/bin/bash", "/usr/bin/zsh"};
    // Ticked entries are removed from the file, the list is shown again, and one rescan follows.
    presenter.removeTicked();
    EXPECT_EQ(test::readFile(listPath), " /opt/spaced \r\n");
    EXPECT_EQ(*views.main.trustedEntries, std::vector<std::string>{" /opt/spaced "}) << "shown again";
    EXPECT_EQ(rescans, 1);
}

TEST_F(PanelPresenterTest, AListThatCannotBeReadShowsEmptyAndLeavesBusyClear) {
    // A list that went missing reads as none, and the user is told elsewhere.
    test::writeFile(listPath, "/usr/bin/bash\r\n");
    // Reads of the list path fail from here on.
    files.failReadsOf = listPath;
    presenter.showTrustedList();
    // The entries are cleared and never filled, rather than left showing old rows.
    EXPECT_FALSE(views.main.trustedEntries) << "emptied, never filled";
    EXPECT_FALSE(busy.isSet());
}

} // namespace
} // namespace qv::app
