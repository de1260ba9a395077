/*
 * Builds and recolours the main window's tab strip: the constructor makes the side bar and the
 * three link tabs, passing each tab's click on as clicked(tab) and each hover to hover(). select
 * paints and flags the chosen tab, while hover and setColour repaint only tabs whose flag is 0, so
 * the flags decide which tab keeps its white.
 */
#include "ui/tab_bar.h"

#include "ui/link_label.h"

#include <QLabel>

namespace qv::ui {

TabBar::TabBar(QWidget* window)
    : WindowPart(window) {
    m_sideBar = label(MainRole::SideBar);
    setBackground(m_sideBar, m_colour);
    const std::pair<Tab, MainRole> tabs[] = {{Tab::Monitor, MainRole::MonitorTab},
                                             {Tab::Programs, MainRole::ProgramsTab},
                                             {Tab::Updates, MainRole::UpdatesTab}};
    for (const auto& [tab, role] : tabs) {
        LinkLabel* created = link(role);
        m_tabs[index(tab)] = created;
        setBackground(created, tab == Tab::Monitor ? main_form::kWhite : m_colour);
        connect(created, &LinkLabel::hovered, this, [this, created] { hover(created); });
        // The tab is copied into the lambda by an init-capture because a structured binding cannot
        // be captured directly.
        connect(created, &LinkLabel::clicked, this, [this, tab = tab] { Q_EMIT clicked(tab); });
    }
}

void TabBar::select(Tab selected) {
    for (const Tab tab : {Tab::Monitor, Tab::Programs, Tab::Updates}) {
        setBackground(m_tabs[index(tab)], tab == selected ? main_form::kWhite : m_colour);
    }
    flagSelected(selected);
}

void TabBar::flagSelected(Tab selected) {
    for (const Tab tab : {Tab::Monitor, Tab::Programs, Tab::Updates}) {
        m_flags[index(tab)] = tab == selected ? 1 : 0;
    }
}

void TabBar::hover(const LinkLabel* hovered) {
    for (std::size_t i = 0; i < m_tabs.size(); ++i) {
        // Skipping flagged tabs keeps the selected one white while the mouse moves over the
        // others.
        if (m_flags[i] == 0) {
            setBackground(m_tabs[i], m_tabs[i] == hovered ? ui::hover(m_colour) : m_colour);
        }
    }
}

void TabBar::setColour(Colour colour) {
    m_colour = colour;
    // Passing no label repaints each unselected tab in the new colour, none of them in its hover
    // shade.
    hover(nullptr);
    setBackground(m_sideBar, m_colour);
}

int TabBar::sideBarWidth() const {
    return m_sideBar->width();
}

} // namespace qv::ui
