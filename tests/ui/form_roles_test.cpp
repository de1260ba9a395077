#include "ui/alert_popup.h"
#include "ui/alert_popup_roles.h"
#include "ui/main_window.h"
#include "ui/main_window_roles.h"
#include "ui/tour_window.h"
#include "ui/tour_window_roles.h"
#include "ui/tray.h"
#include "ui/tray_roles.h"

#include <QMenu>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// Each name of a form's table is that of exactly one of its widgets, the first row the form's own: a
// name the table gives that the form does not use, or uses twice, fails here.
template <typename Table> void expectEachNameOnce(const QWidget& form, const Table& table) {
    EXPECT_EQ(form.objectName(), QString::fromLatin1(table.front().name));
    std::set<std::string> names;
    for (std::size_t i = 1; i < table.size(); ++i) {
        const char* name = table[i].name;
        EXPECT_TRUE(names.insert(name).second) << name << " twice in the table";
        EXPECT_EQ(form.findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
    }
}

TEST(FormRoles, EachWindowsTableNamesItsWidgets) {
    MainWindow window;
    expectEachNameOnce(window, main_form::kControls);
    AlertPopup popup;
    expectEachNameOnce(popup, alert_form::kControls);
    TourWindow tour;
    expectEachNameOnce(tour, tour_form::kControls);
}

// Tests and tools that look for a control by name find the one the name always stood for.
TEST(FormRoles, RolesKeepTheNamesTheyAreKnownBy) {
    const std::pair<QString, const char*> names[] = {
        {objectName(MainRole::ProcessList), "lvwProcesses"},
        {objectName(MainRole::MonitorTab), "Label8"},
        {objectName(MainRole::ProgramName), "capPath"},
        {objectName(MainRole::DeleteThis), "capDel"},
        {objectName(MainRole::ConnectionView), "ListView1"},
        {objectName(AlertRole::Window), "frmHelp"},
        {objectName(AlertRole::Open), "capOk"},
        {objectName(TourRole::Window), "Form3"},
        {objectName(TrayRole::Icon), "trayIcon"},
        {objectName(TrayRole::Show), "mnuShow"},
        {objectName(TrayRole::Exit), "mnuExit"},
    };
    for (const auto& [name, known] : names) {
        EXPECT_EQ(name, QString::fromLatin1(known));
    }
}

TEST(FormRoles, TheTrayMenusCarryTheirTablesNamesAndCaptions) {
    HiddenMenus menus;
    EXPECT_EQ(menus.objectName(), objectName(TrayRole::Form));
    const std::pair<QMenu*, std::vector<TrayRole>> forms[] = {
        {menus.refreshMenu(), {TrayRole::RefreshMenu, TrayRole::High, TrayRole::Medium, TrayRole::Low}},
        {menus.trayMenu(), {TrayRole::RightMenu, TrayRole::Show, TrayRole::Exit}},
    };
    for (const auto& [menu, roles] : forms) {
        EXPECT_EQ(menu->objectName(), objectName(roles.front()));
        EXPECT_EQ(menu->title(), textOf(roles.front()));
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(static_cast<std::size_t>(items.size()), roles.size() - 1);
        for (std::size_t i = 1; i < roles.size(); ++i) {
            EXPECT_EQ(items[static_cast<qsizetype>(i - 1)]->objectName(), objectName(roles[i]));
            EXPECT_EQ(items[static_cast<qsizetype>(i - 1)]->text(), textOf(roles[i]));
        }
    }
}

} // namespace
} // namespace qv::ui
