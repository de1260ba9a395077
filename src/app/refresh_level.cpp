#include "app/refresh_level.h"

#include "ui/main_window.h"

#include <QSettings>

namespace qv::app {
namespace {

const QString kOrganisation = QStringLiteral("Quorvane");
const QString kLevelKey = QStringLiteral("a/type");

} // namespace

QString settingsApplication() {
    return ui::MainWindow::title();
}

void restoreLevel(ui::HiddenMenus& menus) {
    const QSettings settings(kOrganisation, settingsApplication());
    const QString value = settings.value(kLevelKey, QStringLiteral("high")).toString();
    if (const auto level = ui::HiddenMenus::levelNamed(value)) {
        menus.choose(*level);
    }
}

void saveLevel(const ui::HiddenMenus& menus) {
    QSettings settings(kOrganisation, settingsApplication());
    settings.setValue(kLevelKey, menus.valueToSave());
    settings.sync();
}

} // namespace qv::app
