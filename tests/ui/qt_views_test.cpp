/*
 * Checks QtViews, the Qt side of the application's view interfaces: the main view, the tray view
 * and the window maker for alerts and tours. Tests act through the app-level interfaces, then look
 * at the Qt widgets, menus and tray icon underneath. Other tests emit those widgets' signals and
 * count the events that reach the listeners. NoIcons makes every icon lookup fail, so no test
 * needs icon files to exist.
 */
#include "ui/main_window_roles.h"
#include "ui/pictures.h"
#include "ui/qt_views.h"
#include "ui/tour_window_roles.h"

#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

class NoIcons final : public IconFiles {
public:
    // Answers nullopt for every name and search, so the views must build with no icon file found.
    std::optional<std::string> iconFile(const std::string&, const IconSearch&) const override {
        return std::nullopt;
    }
};

// The popups and tours that are windows of their own now.
template <typename Window> int openWindows() {
    // Closed popups are deleted through deleteLater. Flushing DeferredDelete first keeps a closed
    // window from still counting as a top level.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // qobject_cast counts only widgets of Window or a subclass, so other top-level windows are
        // left out.
        count += qobject_cast<Window*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

TEST(QtMainView, TheRefreshLevelIsTheMenusCheckedItem) {
    const NoIcons icons;
    QtViews views(icons);
    app::MainView& main = views.views().main;
    const struct {
        app::RefreshLevel level;
        HiddenMenus::Level item;
    } cases[] = {
        {app::RefreshLevel::High, HiddenMenus::Level::High},
        {app::RefreshLevel::Medium, HiddenMenus::Level::Medium},
        {app::RefreshLevel::Low, HiddenMenus::Level::Low},
    };
    for (const auto& c : cases) {
        // checkLevel from the app side must tick the matching hidden-menu item, and checkedLevel
        // reads it back.
        main.checkLevel(c.level);
        EXPECT_TRUE(views.menus().item(c.item)->isChecked());
        EXPECT_EQ(main.checkedLevel(), c.level);
        // The user's choice from the menu counts as well.
        views.menus().item(c.item)->trigger();
        // Triggering the item that the level already checked leaves the level as it was.
        EXPECT_EQ(main.checkedLevel(), c.level);
    }
}

TEST(QtMainView, ReportsTheWindowsLinksAndShowsThePanelItIsGiven) {
    const NoIcons icons;
    QtViews views(icons);
    app::MainView& main = views.views().main;
    int exits = 0;
    int clicks = 0;
    app::MainWindowEvents events;
    events.exit = [&] { ++exits; };
    events.rowClicked = [&] { ++clicks; };
    // Only exit and rowClicked are set, and the window's signals below must reach them.
    main.listen(events);
    // Signals emitted by hand on the window each reach the listener once.
    Q_EMIT views.window().exitRequested();
    Q_EMIT views.window().processListClicked();
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(clicks, 1);

    main.showWindow();
    // The checks below tie the first three fields to the path, name and DeleteThis labels, and
    // each text is shown exactly as given.
    main.fillPanel({"/opt/tool\\x0a", "Tool", "Recover This", "Replace it", {}});
    // withPanel(Panes{}, true) turns the panel on. isVisible is true only because showWindow
    // already showed the window that holds the widget.
    main.showPanes(app::withPanel(app::Panes{}, true));
    EXPECT_EQ(views.window().findChild<QLabel*>(objectName(MainRole::ProgramPath))->text(),
              QStringLiteral("/opt/tool\\x0a"));
    EXPECT_EQ(views.window().findChild<QLabel*>(objectName(MainRole::ProgramName))->text(),
              QStringLiteral("Tool"));
    EXPECT_EQ(views.window().findChild<QLabel*>(objectName(MainRole::DeleteThis))->text(),
              QStringLiteral("Recover This"));
    EXPECT_TRUE(views.window().findChild<QWidget*>(objectName(MainRole::TrustThis))->isVisible());
    // Default Panes hide the panel again.
    main.showPanes(app::Panes{});
    EXPECT_FALSE(views.window().findChild<QWidget*>(objectName(MainRole::TrustThis))->isVisible());
}

TEST(QtTrayView, ShowsTheTipAsItIsAndTheSamePictureEachTime) {
    const NoIcons icons;
    QtViews views(icons);
    app::TrayView& tray = views.views().tray;
    // The call with true adds the icon to the tray, and isShown reflects that.
    tray.show("Quorvane - Initializing", app::TrayPicture::Program, true);
    EXPECT_TRUE(views.tray().isShown());
    EXPECT_EQ(views.tray().tip(), QStringLiteral("Quorvane - Initializing"));
    // cacheKey identifies the icon's data, so equal keys mean the same icon was reused rather than
    // built again.
    const qint64 program = views.tray().icon().cacheKey();
    tray.show("Checking", app::TrayPicture::Checking, false);
    const qint64 checking = views.tray().icon().cacheKey();
    EXPECT_NE(checking, program);
    tray.show("Quorvane - Safe", app::TrayPicture::Program, false);
    EXPECT_EQ(views.tray().icon().cacheKey(), program) << "made once, not at every rescan";
    tray.remove();
    EXPECT_FALSE(views.tray().isShown());
    // doubleClickTime reports the platform's double-click interval in milliseconds.
    EXPECT_EQ(tray.doubleClickTime(), std::chrono::milliseconds(QApplication::doubleClickInterval()));
}

TEST(QtTrayView, ReportsClicksAndTheMenusItems) {
    const NoIcons icons;
    QtViews views(icons);
    std::vector<std::string> heard;
    // The four callbacks come in the order click, double click, the menu's Show, then Exit. heard
    // records the order in which they fire.
    views.views().tray.listen({[&] { heard.emplace_back("click"); }, [&] { heard.emplace_back("double"); },
                               [&] { heard.emplace_back("show"); }, [&] { heard.emplace_back("exit"); }});
    // activate feeds the tray an activation reason, as a real click would.
    views.tray().activate(QSystemTrayIcon::Trigger);
    views.tray().activate(QSystemTrayIcon::DoubleClick);
    views.menus().showItem()->trigger();
    views.menus().exitItem()->trigger();
    EXPECT_EQ(heard, (std::vector<std::string>{"click", "double", "show", "exit"}));
}

TEST(QtWindowMaker, APopupReportsItsCloseAndGoesWithItsViewOrByItself) {
    QtWindowMaker windows;
    int closed = 0;
    int wanted = 0;
    // The first callback is counted as wanted and the second as closed.
    auto alert = windows.makeAlert({[&] { ++wanted; }, [&] { ++closed; }});
    alert->fill("/tmp/a", "title", "advice");
    alert->show();
    EXPECT_EQ(openWindows<AlertPopup>(), 1);
    // dismiss closes the popup and reports the close once. The window is gone once deferred
    // deletes are flushed.
    alert->dismiss();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(openWindows<AlertPopup>(), 0);
    alert.reset(); // after the popup went by itself

    alert = windows.makeAlert({[&] { ++wanted; }, [&] { ++closed; }});
    // Destroying the view while its popup stands must remove the popup without calling either
    // callback.
    alert.reset();
    EXPECT_EQ(openWindows<AlertPopup>(), 0) << "the view takes its popup along";
    EXPECT_EQ(closed, 1) << "and says nothing of it";
    EXPECT_EQ(wanted, 0);
}

TEST(QtWindowMaker, ATourReportsThatItClosed) {
    QtWindowMaker windows;
    int closed = 0;
    auto tour = windows.makeTour({[] {}, [&] { ++closed; }});
    // bringForward shows the tour as a top-level window of its own.
    tour->bringForward();
    ASSERT_EQ(openWindows<TourWindow>(), 1);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* shown = qobject_cast<TourWindow*>(widget)) {
            EXPECT_EQ(shown->objectName(), objectName(TourRole::Window)) << "the name its table gives";
            EXPECT_TRUE(shown->isVisible());
            // Closing the widget the way the user would must reach the close callback.
            shown->close();
        }
    }
    EXPECT_EQ(openWindows<TourWindow>(), 0);
    EXPECT_EQ(closed, 1);
    // The view goes after its window has already closed and deleted itself.
    tour.reset();
}

} // namespace
} // namespace qv::ui
