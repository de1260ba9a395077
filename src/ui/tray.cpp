/*
 * Wraps the notification-area icon and the hidden window's menus. TrayIcon turns the icon's
 * activation reasons into clicked and doubleClicked signals and sets its tip and picture.
 * HiddenMenus builds the Refresh menu with three checkable level items and the Show/Exit menu, and
 * choose checks exactly one level item.
 */
#include "ui/tray.h"

#include "ui/pictures.h"
#include "ui/plain_text.h"
#include "ui/tray_roles.h"

namespace qv::ui {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent) {
    m_icon.setObjectName(ui::objectName(TrayRole::Icon));
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activate);
}

void TrayIcon::systray(const QString& message, const QIcon& icon, bool add) {
    // Without `add` the tip and picture change in place, whether or not the icon is already shown.
    m_icon.setIcon(icon);
    m_icon.setToolTip(plainTip(message));
    if (add) {
        m_icon.show();
    }
}

void TrayIcon::remove() {
    m_icon.hide();
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        Q_EMIT clicked();
        break;
    case QSystemTrayIcon::DoubleClick:
        Q_EMIT doubleClicked();
        break;
    case QSystemTrayIcon::Context:
    // Context and middle clicks are dropped, so the right button opens no menu from here.
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

HiddenMenus::HiddenMenus(QObject* parent)
    : QObject(parent)
    , m_refresh(new QMenu(textOf(TrayRole::RefreshMenu)))
    , m_trayMenu(new QMenu(textOf(TrayRole::RightMenu))) {
    setObjectName(ui::objectName(TrayRole::Form));
    m_refresh->setObjectName(ui::objectName(TrayRole::RefreshMenu));
    m_high = m_refresh->addAction(textOf(TrayRole::High));
    m_medium = m_refresh->addAction(textOf(TrayRole::Medium));
    m_low = m_refresh->addAction(textOf(TrayRole::Low));
    const struct {
        QAction* action;
        Level level;
        TrayRole role;
    } items[] = {{m_high, Level::High, TrayRole::High},
                 {m_medium, Level::Medium, TrayRole::Medium},
                 {m_low, Level::Low, TrayRole::Low}};
    for (const auto& [action, level, role] : items) {
        action->setObjectName(ui::objectName(role));
        action->setCheckable(true);
        // A triggered checkable action has already toggled itself; choose then re-checks it and
        // unchecks the other two, so clicking the checked item leaves it checked.
        connect(action, &QAction::triggered, this, [this, level = level] { choose(level); });
    }
    m_trayMenu->setObjectName(ui::objectName(TrayRole::RightMenu));
    m_show = m_trayMenu->addAction(textOf(TrayRole::Show));
    m_show->setObjectName(ui::objectName(TrayRole::Show));
    m_exit = m_trayMenu->addAction(textOf(TrayRole::Exit));
    m_exit->setObjectName(ui::objectName(TrayRole::Exit));

    // Medium until the stored level is restored.
    m_medium->setChecked(true);
}

HiddenMenus::~HiddenMenus() {
    delete m_refresh;
    delete m_trayMenu;
}

void HiddenMenus::choose(Level level) {
    m_high->setChecked(level == Level::High);
    m_medium->setChecked(level == Level::Medium);
    m_low->setChecked(level == Level::Low);
}

std::optional<HiddenMenus::Level> HiddenMenus::checked() const {
    std::optional<Level> level;
    for (const Level each : {Level::High, Level::Medium, Level::Low}) {
        if (item(each)->isChecked()) {
            // There is no break: a later match overwrites an earlier one, so with High and Low
            // both checked the result is Low.
            level = each;
        }
    }
    return level;
}

QAction* HiddenMenus::item(Level level) const {
    switch (level) {
    case Level::High:
        return m_high;
    case Level::Medium:
        return m_medium;
    case Level::Low:
        // Low breaks to the return below, which also gives m_low for any value that is neither
        // High nor Medium.
        break;
    }
    return m_low;
}

} // namespace qv::ui
