/*
 * Checks TrayIcon and HiddenMenus: the tray icon's tip, adding and removing it, and which
 * activation reasons it reports as signals. It also checks the hidden menus' refresh-level items,
 * their checked state and the tray menu's two items.
 */
#include "ui/tray.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(TrayIcon, SystraySetsTipAndIconAndAddsOnlyWhenAsked) {
    TrayIcon tray;
    // Without the third argument, the tip and icon are set but the icon is not added.
    tray.systray(QStringLiteral("Checking"), QIcon());
    EXPECT_FALSE(tray.isShown());
    // trimmed, so the comparison ignores any whitespace stored around the text.
    EXPECT_EQ(tray.tip().trimmed(), QStringLiteral("Checking"));
    tray.systray(QStringLiteral("Quorvane - Initializing"), QIcon(), true);
    EXPECT_TRUE(tray.isShown());
    tray.remove();
    EXPECT_FALSE(tray.isShown());
}

TEST(TrayIcon, ReportsLeftClicksAndDoubleClicksAndNothingOfTheOtherButtons) {
    TrayIcon tray;
    QSignalSpy clicks(&tray, &TrayIcon::clicked);
    QSignalSpy doubleClicks(&tray, &TrayIcon::doubleClicked);
    // A double click comes as a click, then the double click.
    tray.activate(QSystemTrayIcon::Trigger);
    tray.activate(QSystemTrayIcon::DoubleClick);
    // Context and MiddleClick raise neither signal, so both counts stay at one.
    tray.activate(QSystemTrayIcon::Context);
    tray.activate(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(doubleClicks.count(), 1);
}

TEST(TrayIcon, TheTipIsTakenAsPlainText) {
    TrayIcon tray;
    tray.systray(QStringLiteral("<b>Checking</b>"), QIcon());
    // The markup must not survive as text that Qt would take for rich text.
    EXPECT_FALSE(Qt::mightBeRichText(tray.tip()));
}

TEST(HiddenMenus, StartWithMediumChecked) {
    HiddenMenus menus;
    EXPECT_TRUE(menus.item(HiddenMenus::Level::Medium)->isChecked());
    EXPECT_FALSE(menus.item(HiddenMenus::Level::High)->isChecked());
    EXPECT_FALSE(menus.item(HiddenMenus::Level::Low)->isChecked());
    EXPECT_EQ(menus.checked(), HiddenMenus::Level::Medium);
    const QList<QAction*> trayItems = menus.trayMenu()->actions();
    ASSERT_EQ(trayItems.size(), 2);
    EXPECT_EQ(trayItems[0]->text(), QStringLiteral("Show"));
    EXPECT_EQ(trayItems[1]->text(), QStringLiteral("Exit"));
}

TEST(HiddenMenus, ALevelChecksItsItemAloneAndIsTheCheckedOne) {
    struct Case {
        HiddenMenus::Level level;
        const char* value;
    };
    const Case cases[] = {{HiddenMenus::Level::High, "high"},
                          {HiddenMenus::Level::Medium, "med"},
                          {HiddenMenus::Level::Low, "low"}};
    HiddenMenus menus;
    for (const Case& c : cases) {
        // Triggering an item checks it and unchecks the other two, and checked() names it.
        menus.item(c.level)->trigger();
        for (const Case& other : cases) {
            EXPECT_EQ(menus.item(other.level)->isChecked(), other.level == c.level) << c.value;
        }
        EXPECT_EQ(menus.checked(), c.level) << c.value;
    }
    // Unticked by hand, no item is checked.
    menus.item(HiddenMenus::Level::Low)->setChecked(false);
    EXPECT_EQ(menus.checked(), std::nullopt);
}

} // namespace
} // namespace qv::ui
