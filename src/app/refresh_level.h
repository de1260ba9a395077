#pragma once

#include "app/ports.h"

#include <string_view>

namespace qv::ui {
class HiddenMenus;
}

namespace qv::app {

// Where the user's settings are filed: the organisation and the application, as the settings of the
// program's first versions were, so that a stored level is found again.
inline constexpr std::string_view kSettingsOrganisation = "Quorvane";
inline constexpr std::string_view kSettingsApplication = "Quorvane - Free Realtime Application Monitor";

// The refresh level is kept in the user's settings between runs; High until one was saved.
void restoreLevel(const Settings& settings, ui::HiddenMenus& menus);
void saveLevel(Settings& settings, const ui::HiddenMenus& menus);

} // namespace qv::app
