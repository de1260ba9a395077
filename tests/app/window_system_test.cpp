/*
 * Checks which Qt platform list windowSystemsFor returns from the user's own choice and the
 * Wayland and X display values. With both displays present the list puts xcb before wayland. With
 * Wayland alone it is just wayland. With X alone, with no display, or with any user choice, it is
 * empty, which leaves the choice to Qt.
 */
#include "qvmon/linux_services.h"

#include <gtest/gtest.h>

namespace qv::app {
namespace {

TEST(WindowSystem, XWhereThereIsAnXDisplayWaylandWhereThereIsNone) {
    const struct {
        const char* name;
        QByteArray chosen;
        QByteArray waylandDisplay;
        QByteArray display;
        QByteArray systems; // empty: Qt's own choice
    } cases[] = {
        {"Wayland with XWayland", "", "wayland-0", ":0", "xcb;wayland"},
        {"Wayland without X", "", "wayland-0", "", "wayland"},
        {"X alone", "", "", ":0", ""},
        {"no display at all", "", "", "", ""},
        {"the user's choice on Wayland", "xcb", "wayland-0", "", ""},
        {"the user's choice with both", "wayland", "wayland-0", ":0", ""},
    };
    for (const auto& c : cases) {
        // Each case's name is streamed into the failure message, so a mismatch names the row that
        // failed.
        EXPECT_EQ(windowSystemsFor(c.chosen, c.waylandDisplay, c.display), c.systems) << c.name;
    }
}

} // namespace
} // namespace qv::app
