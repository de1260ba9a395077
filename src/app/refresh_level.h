#pragma once

#include "app/ports.h"
#include "app/views.h"

#include <optional>
#include <string_view>

namespace qv::app {

// Where the user's settings are filed: under this organisation and application, where the settings of
// earlier versions lie, so that a level stored by them is found again.
inline constexpr std::string_view kSettingsOrganisation = "Quorvane";
inline constexpr std::string_view kSettingsApplication = "Quorvane - Free Realtime Application Monitor";

// A level as the settings store it, and the level a stored value names; any other value names none.
std::string_view settingValue(RefreshLevel level);
std::optional<RefreshLevel> levelNamed(std::string_view value);

// The refresh level is kept in the user's settings between runs; High until one was saved. A value that
// names no level leaves the menu's own, Medium.
void restoreLevel(const Settings& settings, MainView& window);
// Stores the checked level; an empty value when none is checked.
void saveLevel(Settings& settings, const MainView& window);

} // namespace qv::app
