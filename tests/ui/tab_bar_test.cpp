/*
 * Checks TabBar, the main window's three tab labels and the side bar beside them. It covers their
 * captions and places against the main form's role table, and their backgrounds through selection,
 * hover and colour changes. It also covers the per-tab selected flag and the clicked signal.
 * TabBarTest builds the bar inside a plain widget of the form's client-area size and finds each
 * part by its role's object name.
 */
#include "ui/link_label.h"
#include "ui/main_window_roles.h"
#include "ui/tab_bar.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

using Tab = TabBar::Tab;

// Tab colours are read from the widget palette's Window role, which is what every test compares.
QColor background(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

class TabBarTest : public testing::Test {
protected:
    // Sized as the form's client area, so places can be compared with the role table's
    // coordinates.
    TabBarTest() { window.resize(main_form::kClientArea); }

    QWidget* part(MainRole role) const { return window.findChild<QWidget*>(objectName(role)); }
    QRect placeOf(MainRole role) const {
        const QWidget* found = part(role);
        // Maps the part's origin into window coordinates, which puts the rect in the same frame as
        // control(role).place.
        return {found->mapTo(&window, QPoint(0, 0)), found->size()};
    }

    QWidget window;
    // Parented to window, which deletes it. window is declared first, so it already exists when
    // this initialiser runs.
    TabBar* tabs = new TabBar(&window);
};

TEST_F(TabBarTest, StartsWithTheMonitorTabWhiteAndTheRestInTheStartColour) {
    // The two leading spaces are part of each expected caption.
    const std::pair<MainRole, const char*> captions[] = {{MainRole::MonitorTab, "  Monitor"},
                                                         {MainRole::ProgramsTab, "  Programs"},
                                                         {MainRole::UpdatesTab, "  Updates"}};
    for (const auto& [role, caption] : captions) {
        ASSERT_NE(part(role), nullptr) << control(role).name;
        EXPECT_EQ(static_cast<QLabel*>(part(role))->text(), QString::fromLatin1(caption));
        EXPECT_EQ(placeOf(role), control(role).place) << control(role).name;
    }
    EXPECT_EQ(placeOf(MainRole::SideBar), control(MainRole::SideBar).place);
    EXPECT_EQ(tabs->sideBarWidth(), 73);
    EXPECT_EQ(background(part(MainRole::MonitorTab)), QColor(Qt::white));
    const QColor startColour(209, 236, 159);
    for (const MainRole role : {MainRole::ProgramsTab, MainRole::UpdatesTab, MainRole::SideBar}) {
        EXPECT_EQ(background(part(role)), startColour) << control(role).name;
    }
    for (const Tab tab : {Tab::Monitor, Tab::Programs, Tab::Updates}) {
        EXPECT_EQ(tabs->flag(tab), 0) << "nothing flagged until start-up says so";
    }
}

TEST_F(TabBarTest, ASelectionFlagsOneTabAndColoursItWhite) {
    // setColour comes first so the unselected tabs show a known colour; select then turns only
    // Updates white.
    tabs->setColour(kWarningColour);
    tabs->select(Tab::Updates);
    EXPECT_EQ(tabs->flag(Tab::Updates), 1);
    EXPECT_EQ(tabs->flag(Tab::Monitor), 0);
    EXPECT_EQ(background(tabs->tab(Tab::Updates)), QColor(Qt::white));
    EXPECT_EQ(background(tabs->tab(Tab::Monitor)), colourOf(kWarningColour));

    // flagSelected moves only the flag, from Updates to Programs.
    tabs->flagSelected(Tab::Programs);
    EXPECT_EQ(tabs->flag(Tab::Programs), 1);
    EXPECT_EQ(tabs->flag(Tab::Updates), 0);
    EXPECT_EQ(background(tabs->tab(Tab::Updates)), QColor(Qt::white)) << "the colours stay";
}

TEST_F(TabBarTest, AClickOnATabSaysWhichTab) {
    std::vector<Tab> clicked;
    QObject::connect(tabs, &TabBar::clicked, [&](Tab tab) { clicked.push_back(tab); });
    // The window is shown so that the mouse clicks are delivered to the labels.
    window.show();
    for (const MainRole role : {MainRole::UpdatesTab, MainRole::MonitorTab, MainRole::ProgramsTab}) {
        QTest::mouseClick(part(role), Qt::LeftButton);
    }
    EXPECT_EQ(clicked, (std::vector<Tab>{Tab::Updates, Tab::Monitor, Tab::Programs}));
    EXPECT_EQ(tabs->flag(Tab::Programs), 0) << "the window selects";
}

TEST_F(TabBarTest, HoverGivesAnUnselectedTabTheHoverColourAndResetsTheOthers) {
    // Monitor is flagged, which makes it the one tab that hover leaves white.
    tabs->flagSelected(Tab::Monitor);
    LinkLabel* programs = tabs->tab(Tab::Programs);
    LinkLabel* updates = tabs->tab(Tab::Updates);
    LinkLabel* monitor = tabs->tab(Tab::Monitor);
    tabs->hover(programs);
    // The hovered unselected tab takes the hover colour number.
    EXPECT_EQ(colourNumber(background(programs)), 0x9FECC2u);
    tabs->hover(updates);
    // Moving the hover to Updates returns Programs to its unhovered value.
    EXPECT_EQ(colourNumber(background(programs)), 0x9FECD1u);
    EXPECT_EQ(colourNumber(background(updates)), 0x9FECC2u);
    // The selected tab stays white, and the hover over it resets the others.
    tabs->hover(monitor);
    EXPECT_EQ(background(monitor), QColor(Qt::white));
    EXPECT_EQ(colourNumber(background(updates)), 0x9FECD1u);

    // A new colour takes the hover colour away.
    tabs->hover(programs);
    // setColour repaints every unselected tab and the side bar in the new colour, which drops the
    // hover on Programs.
    tabs->setColour(kInformationColour);
    EXPECT_EQ(tabs->colour(), kInformationColour);
    EXPECT_EQ(background(programs), colourOf(kInformationColour));
    EXPECT_EQ(background(part(MainRole::SideBar)), colourOf(kInformationColour));
    EXPECT_EQ(background(monitor), QColor(Qt::white));

    // Mouse moves over the label reach the same rule.
    window.show();
    // A plain mouse move inside the label, with no buttons down, must hover it just as the hover()
    // call does.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(updates, &move);
    // hover(colour) gives the hover shade of the current colour.
    EXPECT_EQ(background(updates), colourOf(hover(kInformationColour)));
}

} // namespace
} // namespace qv::ui
