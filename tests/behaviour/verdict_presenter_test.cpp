/*
 * Tests, through fakes that record what is drawn, how the verdict presenter turns scan results and
 * messages into several outputs: the main window's rows, banner and message, the tray's tip and
 * picture, and a corner popup. The free functions trayTip and alertPlace are checked first, on
 * tables of inputs and expected outputs. The fixture builds the presenter over fake views, a fake
 * front end and a fixed clock. Each test then calls showStarting, showChecking, showScan,
 * showMessage or tellCacheFolderProblem and reads the fakes back. Boxes go to the fake dispatcher
 * and appear only once runPosted runs what was posted.
 */
#include "app/verdict_presenter.h"
#include "support/fake_front_end.h"
#include "support/fake_platform.h"
#include "support/fake_views.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

using namespace std::chrono_literals;

// The tip always comes out at exactly 64 UTF-16 units: shorter text is padded with spaces and
// longer text is cut. The short case is 15 units plus 49 spaces. The CR LF case counts each of its
// six bytes as one unit, plus 58. 63 x and é make 64, so the z goes. 63 x plus a two-unit
// character would make 65, so the character is dropped whole and one space fills the tip to 64. 62
// x plus it is exactly 64.
TEST(TrayTip, IsCutOrFilledTo64UnitsOfUtf16) {
    const std::string x64(64, 'x');
    const std::string e("\xC3\xA9");            // U+00E9: two bytes, one unit
    const std::string clef("\xF0\x9D\x84\x9E"); // U+1D11E: four bytes, two units
    const struct {
        const char* what;
        std::string message;
        std::string tip;
    } cases[] = {
        {"short", "Quorvane - Safe", "Quorvane - Safe" + std::string(49, ' ')},
        {"exactly full", x64, x64},
        {"long", x64 + "y", x64},
        {"CR LF pairs count", "a\r\n\r\nb", "a\r\n\r\nb" + std::string(58, ' ')},
        {"two-byte characters count once", std::string(63, 'x') + e + "z", std::string(63, 'x') + e},
        {"a pair that would be cut is left out", std::string(63, 'x') + clef, std::string(63, 'x') + " "},
        {"a pair that fits", std::string(62, 'x') + clef, std::string(62, 'x') + clef},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trayTip(c.message), c.tip) << c.what;
    }
}

// With no panel on a 1024 by 768 screen, left is 1024 - 211 = 813 and top is 768 - 399 - 27 = 342.
// With a 30-pixel bottom bar the available bottom is 1050, and 654 + 399 = 1053 would overlap it,
// so the top rises to 1050 - 399 = 651. A bar ending at 1060 still holds 1053, so nothing moves. A
// top panel ending at 32 never reaches 654.
TEST(AlertPlace, IsTheBottomRight400TwipsAboveTheScreensEdgeButNeverOverAPanel) {
    struct Case {
        const char* what;
        Rect screen;
        Rect available;
        Point place;
    };
    // Left = screen width - window width; Top = screen height - (window height + 400), in twips; but the
    // popup stays within the area the panels leave.
    const Case cases[] = {
        {"no panel", {0, 0, 1024, 768}, {0, 0, 1024, 768}, {1024 - 211, 768 - 399 - 27}},
        {"no panel, full HD", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, {1709, 654}},
        {"a second screen", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, {1920 + 1069, 598}},
        {"a 30-pixel bar at the bottom", {0, 0, 1920, 1080}, {0, 0, 1920, 1050}, {1709, 1050 - 399}},
        {"a bar lower than the gap", {0, 0, 1920, 1080}, {0, 0, 1920, 1060}, {1709, 654}},
        {"a panel on the right", {0, 0, 1920, 1080}, {0, 0, 1872, 1080}, {1872 - 211, 654}},
        {"a panel at the top", {0, 0, 1920, 1080}, {0, 32, 1920, 1048}, {1709, 654}},
        {"both, on a second screen",
         {1920, 0, 1280, 1024},
         {1920, 0, 1240, 984},
         {1920 + 1240 - 211, 984 - 399}},
    };
    // On the second screen the place is offset by its left edge: 1920 + 1280 - 211 = 2989, and
    // 1024 - 399 - 27 = 598. With both panels, the right edge 3160 gives 2949 and the bottom 984
    // gives 984 - 399 = 585.
    for (const Case& c : cases) {
        // The last two arguments are the popup's width and height, 211 and 399, the same numbers
        // subtracted in the expected places.
        EXPECT_EQ(alertPlace({c.screen, c.available, 211, 399}), c.place) << c.what;
    }
}

class VerdictPresenterTest : public testing::Test {
protected:
    // Fixes the fake clock at 16 h 57 min 35 s past its epoch, which the message checks below
    // expect as 16:57:35.
    VerdictPresenterTest() { clock.time = std::chrono::system_clock::time_point(16h + 57min + 35s); }

    // One running row with pid 200 under the given path, also listed as unknown, which the
    // presenter turns into an Information verdict naming that path.
    static ScanResult unknownProgram(const std::string& path) {
        ScanResult result;
        ProcessRow row;
        row.id = 200;
        row.image.path = path;
        row.image.name = "stranger";
        row.icon = RowIcon::Unknown;
        result.rows.push_back(row);
        result.unknown.push_back(path);
        return result;
    }

    // No running rows at all, only one ended run, so the verdict comes from the empty running list
    // while the ended run still reaches the popup.
    static ScanResult endedProgram(const std::string& path) {
        ScanResult result;
        result.ended.push_back(EndedRun{300, path, RowIcon::Unknown});
        return result;
    }

    test::FakeFrontEnd front;
    test::FakeViews views;
    test::FakeClock clock;
    // Counts calls of the callback the presenter is given for wanting the main window; one popup
    // click should raise it by exactly one.
    int mainWindowWanted = 0;
    // Declared after the fakes it borrows, so member initialisation order builds them first and
    // destroys them only after the presenter.
    VerdictPresenter presenter{views.main,    views.tray, views.windows,
                               front.ports(), clock,      [this] { ++mainWindowWanted; }};
};

// Expected tips go through trayTip, so no padded literals are needed; the picture list records
// every change in order.
TEST_F(VerdictPresenterTest, TheTrayShowsStartingCheckingAndTheVerdictsTip) {
    presenter.showStarting();
    EXPECT_TRUE(views.tray.shown);
    EXPECT_EQ(views.tray.tip, trayTip("Quorvane - Initializing"));
    presenter.showChecking();
    EXPECT_EQ(views.tray.tip, trayTip("Checking"));
    presenter.showScan(ScanResult{});
    EXPECT_EQ(views.tray.tip, trayTip("Quorvane - Safe"));
    EXPECT_EQ(views.tray.pictures,
              (std::vector{TrayPicture::Program, TrayPicture::Checking, TrayPicture::Program}));
}

TEST_F(VerdictPresenterTest, AnUnknownProgramColoursTheWindowAndRaisesThePopupWhileTheWindowIsHidden) {
    presenter.showScan(unknownProgram("/tmp/stranger"));
    ASSERT_EQ(views.main.rows.size(), 1u);
    ASSERT_TRUE(views.main.look);
    EXPECT_EQ(views.main.look->banner, Verdict::Information);
    // The message is the fixed clock's time, a blank line, then the verdict text ending in the
    // unknown path.
    EXPECT_EQ(views.main.message, "16:57:35\n\nUnknown application(s) detected. /tmp/stranger");
    EXPECT_EQ(views.tray.tip, trayTip("Unknown application(s) /tmp/stranger"));
    test::FakeWindowMaker::Alert* alert = views.windows.openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->programs, "/tmp/stranger");
    EXPECT_EQ(alert->picture, AlertPicture::Information);
    EXPECT_TRUE(alert->shown);
    EXPECT_EQ(alert->place, alertPlace(alert->ground)) << "placed as it is made";

    // The same verdict again fills the open popup; a safe one closes it.
    presenter.showScan(unknownProgram("/tmp/stranger"));
    // Still only one alert made: the repeated unknown verdict filled the open popup instead of
    // making a second one.
    EXPECT_EQ(views.windows.alerts.size(), 1u);
    presenter.showScan(ScanResult{});
    EXPECT_EQ(views.windows.openAlert(), nullptr);
    EXPECT_EQ(views.main.look->banner, Verdict::Safe);
}

// A visible main window already shows the verdict, so the popup receives the text but is never
// shown.
TEST_F(VerdictPresenterTest, WhileTheWindowIsVisibleThePopupIsFilledButNotShown) {
    views.main.visible = true;
    presenter.showScan(unknownProgram("/tmp/stranger"));
    ASSERT_NE(views.windows.openAlert(), nullptr);
    EXPECT_EQ(views.windows.openAlert()->programs, "/tmp/stranger");
    EXPECT_FALSE(views.windows.openAlert()->shown);
}

// A click counts as the user having seen the popup. The callback fires once, and the next unknown
// verdict gets a second popup, shown with the new path.
TEST_F(VerdictPresenterTest, AClickOnThePopupWantsTheWindowAndTheNextAlertHasAFreshPopup) {
    presenter.showScan(unknownProgram("/tmp/stranger"));
    views.windows.openAlert()->click();
    EXPECT_EQ(mainWindowWanted, 1);
    presenter.showScan(unknownProgram("/tmp/other"));
    ASSERT_EQ(views.windows.alerts.size(), 2u);
    EXPECT_EQ(views.windows.openAlert()->programs, "/tmp/other");
    EXPECT_TRUE(views.windows.openAlert()->shown);
}

// An ended run appears in the popup with " (ended)" after its path and leaves the banner Safe. The
// popup outlives empty scans until it is closed or the main window is shown.
TEST_F(VerdictPresenterTest, WhatRanAndEndedStaysUntilTheUserSawIt) {
    presenter.showScan(endedProgram("/tmp/brief"));
    ASSERT_NE(views.windows.openAlert(), nullptr);
    EXPECT_EQ(views.windows.openAlert()->programs, "/tmp/brief (ended)");
    EXPECT_EQ(views.main.look->banner, Verdict::Safe) << "the running programs give the verdict";

    presenter.showScan(ScanResult{});
    ASSERT_NE(views.windows.openAlert(), nullptr) << "not yet seen";
    EXPECT_EQ(views.windows.openAlert()->programs, "/tmp/brief (ended)");

    // Closed, it was seen: the next safe scan leaves no popup.
    views.windows.openAlert()->close();
    presenter.showScan(ScanResult{});
    EXPECT_EQ(views.windows.openAlert(), nullptr);

    // Shown, the window told it.
    presenter.showScan(endedProgram("/tmp/brief2"));
    // Showing the main window marks the ended run as seen, just as closing the popup did above.
    presenter.mainWindowShown();
    presenter.showScan(ScanResult{});
    EXPECT_EQ(views.windows.openAlert(), nullptr);
}

// nullopt stands for a process listing that failed. The rows are cleared, but the banner, message
// and open popup all stay from the last good scan.
TEST_F(VerdictPresenterTest, AFailedListingEmptiesTheListButKeepsTheVerdict) {
    presenter.showScan(unknownProgram("/tmp/stranger"));
    const std::string message = views.main.message;
    presenter.showScan(std::nullopt);
    EXPECT_TRUE(views.main.rows.empty());
    EXPECT_EQ(views.main.look->banner, Verdict::Information);
    EXPECT_EQ(views.main.message, message);
    EXPECT_NE(views.windows.openAlert(), nullptr);
}

// Parts split at CR LF each take their own line after the time and a blank line. The bare LF after
// /tmp/a is written as the four characters \x0a, so it cannot pass for a break.
TEST_F(VerdictPresenterTest, MessagesCarryTheTimeThenABlankLineAndTheirBreaksAsLines) {
    presenter.showMessage("Quorvane started\r\nLoading /tmp/a\nb ..");
    EXPECT_EQ(views.main.message, "16:57:35\n\nQuorvane started\nLoading /tmp/a\\x0ab ..")
        << "a line end inside a part is no break";
}

// Each box is posted to the dispatcher, so nothing shows until runPosted. Telling the same problem
// twice adds no second box. Each new case's different problem is told even though nothing was
// mended. An empty error code between two equal problems makes the second one told again. The
// folder path's trailing newline appears as \x0a in the box text.
TEST_F(VerdictPresenterTest, ACacheFolderProblemIsToldOnceInABoxAfterTheScan) {
    const std::string denied = std::make_error_code(std::errc::permission_denied).message();
    const struct {
        std::errc problem;
        std::string says;
    } cases[] = {
        {std::errc::too_many_symbolic_link_levels, "it is a symbolic link, which Quorvane does not follow"},
        {std::errc::not_a_directory, "it is not a folder"},
        {std::errc::no_such_file_or_directory, "it is missing, and the trusted copies with it"},
        {std::errc::permission_denied, "it cannot be opened (" + denied + ")"},
    };
    for (const auto& c : cases) {
        // Cleared per case, so the counts below cover this problem alone.
        front.prompter.errors.clear();
        presenter.tellCacheFolderProblem(std::make_error_code(c.problem), "/data/cache\n");
        EXPECT_TRUE(front.prompter.errors.empty()) << "never in the middle of a scan";
        front.dispatcher.runPosted();
        ASSERT_EQ(front.prompter.errors.size(), 1u) << c.says;
        EXPECT_EQ(front.prompter.errors[0].owner, BoxOwner::MainWindow);
        EXPECT_EQ(front.prompter.errors[0].text,
                  std::string("Quorvane cannot use its folder of trusted copies, /data/cache\\x0a: ") +
                      c.says + ". Every trusted program reads as changed until the folder is mended.");
        presenter.tellCacheFolderProblem(std::make_error_code(c.problem), "/data/cache\n");
        front.dispatcher.runPosted();
        EXPECT_EQ(front.prompter.errors.size(), 1u) << c.says << ": told again";
    }
    // Mended, then broken again: told again.
    presenter.tellCacheFolderProblem({}, "/data/cache");
    presenter.tellCacheFolderProblem(std::make_error_code(std::errc::permission_denied), "/data/cache");
    front.dispatcher.runPosted();
    EXPECT_EQ(front.prompter.errors.size(), 2u);
}

// The posted task outlives the presenter: runPosted still runs one task, yet it opens no box once
// the presenter is gone.
TEST(VerdictPresenter, ABoxPostedForLaterDoesNotComeAfterThePresenterWent) {
    test::FakeFrontEnd front;
    test::FakeViews views;
    test::FakeClock clock;
    auto presenter = std::make_unique<VerdictPresenter>(views.main, views.tray, views.windows, front.ports(),
                                                        clock, [] {});
    presenter->tellCacheFolderProblem(std::make_error_code(std::errc::not_a_directory), "/data/cache");
    presenter.reset();
    EXPECT_EQ(front.dispatcher.runPosted(), 1);
    EXPECT_TRUE(front.prompter.errors.empty());
}

} // namespace
} // namespace qv::app
