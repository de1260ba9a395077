#pragma once

#include "ui/tray.h"

#include <QString>

namespace qv::app {

// The refresh level is kept in the user's settings between runs; High until one was saved.

// The application name the settings are filed under.
QString settingsApplication();

void restoreLevel(ui::HiddenMenus& menus);
void saveLevel(const ui::HiddenMenus& menus);

} // namespace qv::app
