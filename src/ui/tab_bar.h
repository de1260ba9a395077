#pragma once

#include "app/tabs.h"
#include "ui/window_part.h"

#include <array>

namespace qv::ui {

class LinkLabel;

// The main window's three tabs on the left and the side bar under them. The selected tab is white,
// the others and the side bar take the bar colour (the verdict's), a tab under the mouse a shade of it.
class TabBar final : public WindowPart {
    Q_OBJECT

public:
    using Tab = app::Tab;

    explicit TabBar(QWidget* window);

    // 1 while the tab is selected.
    int flag(Tab tab) const { return m_flags[index(tab)]; }
    // Selects `tab`: white and flagged, the others not.
    void select(Tab selected);
    // Flags `tab` as selected and the others not, leaving the colours as they are.
    void flagSelected(Tab selected);
    // A mouse move over `hovered` (or over none): the unselected tabs take the bar colour, the one under
    // the mouse its hover shade.
    void hover(const LinkLabel* hovered);
    // The bar colour for the unselected tabs and the side bar, which take it at once.
    void setColour(Colour colour);
    Colour colour() const { return m_colour; }
    int sideBarWidth() const;
    LinkLabel* tab(Tab tab) const { return m_tabs[index(tab)]; }

Q_SIGNALS:
    void clicked(qv::app::Tab tab);

private:
    static std::size_t index(Tab tab) { return static_cast<std::size_t>(tab); }

    Colour m_colour = main_form::kStartColour;
    QLabel* m_sideBar;
    std::array<LinkLabel*, 3> m_tabs{};
    std::array<int, 3> m_flags{};
};

} // namespace qv::ui
