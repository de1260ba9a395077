#include "ui/tray.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(TrayIcon, TheTipIsCutOrPaddedTo64Characters) {
    const QString shortTip = TrayIcon::tipText(QStringLiteral("Quorvane - Safe"));
    EXPECT_EQ(shortTip.size(), 64);
    EXPECT_EQ(shortTip, QStringLiteral("Quorvane - Safe") + QString(49, QLatin1Char(' ')));

    const QString list =
        QStringLiteral("Unknown application(s) /home/user/Downloads/tool\r\n\r\n/opt/another/program");
    const QString cut = TrayIcon::tipText(list);
    EXPECT_EQ(cut, list.left(64)) << "the list's CR LF pairs stay as they are";

    EXPECT_EQ(TrayIcon::tipText(QString(64, QLatin1Char('x'))), QString(64, QLatin1Char('x')));
}

TEST(TrayIcon, SystraySetsTipAndIconAndAddsOnlyWhenAsked) {
    TrayIcon tray;
    tray.systray(QStringLiteral("Checking"), QIcon());
    EXPECT_FALSE(tray.isShown());
    EXPECT_EQ(tray.tip().trimmed(), QStringLiteral("Checking"));
    tray.systray(QStringLiteral("Quorvane - Initializing"), QIcon(), true);
    EXPECT_TRUE(tray.isShown());
    tray.remove();
    EXPECT_FALSE(tray.isShown());
}

TEST(TrayIcon, ALeftClickAsksForTheMenuADoubleClickForTheWindowTheRightButtonForNothing) {
    TrayIcon tray;
    QSignalSpy menu(&tray, &TrayIcon::menuRequested);
    QSignalSpy show(&tray, &TrayIcon::showRequested);

    tray.activate(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu.wait(5000));
    EXPECT_EQ(show.count(), 0);

    // A double click comes as a click, then the double click: the window, and no menu.
    menu.clear();
    tray.activate(QSystemTrayIcon::Trigger);
    tray.activate(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(show.count(), 1);
    EXPECT_FALSE(menu.wait(QApplication::doubleClickInterval() + 300));

    tray.activate(QSystemTrayIcon::Context);
    tray.activate(QSystemTrayIcon::MiddleClick);
    EXPECT_FALSE(menu.wait(QApplication::doubleClickInterval() + 300));
    EXPECT_EQ(show.count(), 1);
}

TEST(HiddenMenus, StartWithMediumChecked) {
    HiddenMenus menus;
    EXPECT_TRUE(menus.item(HiddenMenus::Level::Medium)->isChecked());
    EXPECT_FALSE(menus.item(HiddenMenus::Level::High)->isChecked());
    EXPECT_FALSE(menus.item(HiddenMenus::Level::Low)->isChecked());
    EXPECT_EQ(menus.valueToSave(), QStringLiteral("med"));
    const QList<QAction*> trayItems = menus.trayMenu()->actions();
    ASSERT_EQ(trayItems.size(), 2);
    EXPECT_EQ(trayItems[0]->text(), QStringLiteral("Show"));
    EXPECT_EQ(trayItems[1]->text(), QStringLiteral("Exit"));
}

TEST(HiddenMenus, ALevelChecksItsItemAloneAndIsTheOneToSave) {
    struct Case {
        HiddenMenus::Level level;
        const char* value;
    };
    const Case cases[] = {{HiddenMenus::Level::High, "high"},
                          {HiddenMenus::Level::Medium, "med"},
                          {HiddenMenus::Level::Low, "low"}};
    HiddenMenus menus;
    for (const Case& c : cases) {
        menus.item(c.level)->trigger();
        for (const Case& other : cases) {
            EXPECT_EQ(menus.item(other.level)->isChecked(), other.level == c.level) << c.value;
        }
        EXPECT_EQ(menus.valueToSave(), QString::fromLatin1(c.value));
        EXPECT_EQ(HiddenMenus::levelNamed(QString::fromLatin1(c.value)), c.level);
    }
    EXPECT_FALSE(HiddenMenus::levelNamed(QStringLiteral("HIGH")).has_value());
    EXPECT_FALSE(HiddenMenus::levelNamed(QString()).has_value());
}

} // namespace
} // namespace qv::ui
