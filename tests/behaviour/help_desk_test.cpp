/*
 * Drives a HelpDesk built over fake views, a recording prompter, a recording shell and a shared
 * BusyFlag. The cases cover the web link, the about box and the tour window. The about box's text
 * changes with the event source set on the desk, and the busy flag has to be held only while that
 * box is open. The tour window is made once, brought forward while it stays open, and made again
 * after it has closed.
 */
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
    // The same address is passed to the constructor, shown as the main view's link, opened by the
    // shell and quoted at the end of the about text.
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
        // The prompter is shared across loop rounds, so its recorded boxes are cleared to keep the
        // size check at exactly one per round.
        front.prompter.boxes.clear();
        help.setEventSource(c.source);
        bool busyDuringBox = false;
        // The hook runs while the information box is open, so it records whether busy was set
        // during the box; the check after about() shows the flag was released again.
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

TEST_F(HelpDeskTest, TheTourIsMadeOnFirstUseBroughtForwardOnItsPageAndMadeAnewAfterItClosed) {
    help.showTour();
    ASSERT_EQ(views.windows.tours.size(), 1u);
    test::FakeWindowMaker::Tour& first = *views.windows.tours[0];
    first.user.next();
    first.user.next();
    help.showTour();
    EXPECT_EQ(views.windows.tours.size(), 1u);
    // Pages 1, 2 and 3 are the first showing plus two next clicks; the second showTour added no
    // page, so the tour kept its place.
    EXPECT_EQ(first.pages, (std::vector<int>{1, 2, 3})) << "still on its page";
    // Two bring-forwards: one when the tour was first made and one for the repeated showTour.
    EXPECT_EQ(first.broughtForward, 2);
    first.close();
    help.showTour();
    ASSERT_EQ(views.windows.tours.size(), 2u);
    // After close, the desk no longer points at the old window, so a third showTour makes a second
    // tour that starts again at page 1.
    EXPECT_EQ(views.windows.tours[1]->pages, std::vector<int>{1}) << "a new showing starts again";
    EXPECT_EQ(views.windows.tours[1]->broughtForward, 1);
}

TEST_F(HelpDeskTest, TheTourStepsThroughSixPagesAndTheSixthNextClosesIt) {
    help.showTour();
    test::FakeWindowMaker::Tour& tour = *views.windows.tours[0];
    // Five clicks from page 1 reach page 6, recording pages 1 to 6.
    for (int click = 0; click < 5; ++click) {
        tour.user.next();
    }
    EXPECT_EQ(tour.pages, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(tour.open);
    tour.user.next();
    EXPECT_FALSE(tour.open);
    // The sixth next closes the tour instead of adding a page 7.
    EXPECT_EQ(tour.pages.size(), 6u);
}

} // namespace
} // namespace qv::app
