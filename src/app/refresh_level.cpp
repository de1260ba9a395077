#include "app/refresh_level.h"

#include "ui/tray.h"

namespace qv::app {
namespace {

constexpr std::string_view kLevelKey = "a/type";

} // namespace

void restoreLevel(const Settings& settings, ui::HiddenMenus& menus) {
    const std::string value = settings.read(kLevelKey).value_or("high");
    if (const auto level = ui::HiddenMenus::levelNamed(QString::fromStdString(value))) {
        menus.choose(*level);
    }
}

void saveLevel(Settings& settings, const ui::HiddenMenus& menus) {
    settings.write(kLevelKey, menus.valueToSave().toStdString());
}

} // namespace qv::app
