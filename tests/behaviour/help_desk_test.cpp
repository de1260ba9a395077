#include "app/help_desk.h"
#include "support/fake_front_end.h"
#include "support/fake_views.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace qv::app {
namespace {

class HelpDeskTest : public testing::Test {
protected:
    test::FakeFrontEnd front;
    test::FakeViews views;
    BusyFlag busy;
    HelpDesk help{views.main, views.windows, front.prompter, front.shell, busy, "file:///doc/README.md"};
};

TEST_F(HelpDeskTest, TheWebLinkShowsAndOpensTheAddress) {
    EXPECT_EQ(views.main.webAddress, "file:///doc/README.md");
    help.openWebLink();
    EXPECT_EQ(front.shell.opened, std::vector<std::string>{"file:///doc/README.md"});
}

TEST_F(HelpDeskTest, TheAboutBoxNamesTheEventSourceAndHoldsBusyWhileOpen) {
    const struct {
        const char* source;
        const char* says;
    } cases[] = {
        {"process connector", "Process starts and ends reach it through the process connector.\n"},
        {"", "No process starts and ends reach it here: it scans every 31 minutes.\n"},
    };
    for (const auto& c : cases) {
        front.prompter.boxes.clear();
        help.setEventSource(c.source);
        bool busyDuringBox = false;
        front.prompter.duringInformation = [&] { busyDuringBox = busy.isSet(); };
        help.about();
        ASSERT_EQ(front.prompter.boxes.size(), 1u);
        const test::RecordingPrompter::Box& box = front.prompter.boxes[0];
        EXPECT_EQ(box.owner, BoxOwner::MainWindow);
        EXPECT_EQ(box.title, "About Quorvane");
        EXPECT_EQ(box.text, std::string("Quorvane Application Monitor, by the Quorvane developers.\n") +
                                c.says + "Visit the project's page at file:///doc/README.md");
        EXPECT_TRUE(busyDuringBox);
        EXPECT_FALSE(busy.isSet()) << "left busy";
    }
}

TEST_F(HelpDeskTest, TheTourIsMadeOnFirstUseBroughtForwardAgainAndMadeAnewAfterItClosed) {
    help.showTour();
    help.showTour();
    ASSERT_EQ(views.windows.tours.size(), 1u);
    EXPECT_EQ(views.windows.tours[0]->broughtForward, 2);
    views.windows.tours[0]->close();
    help.showTour();
    ASSERT_EQ(views.windows.tours.size(), 2u);
    EXPECT_EQ(views.windows.tours[1]->broughtForward, 1);
}

} // namespace
} // namespace qv::app
