#pragma once

#include "app/views.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <optional>

namespace qv::ui {

// The icon in the notification area. It reports left clicks and double clicks; the right button does
// nothing.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject* parent = nullptr);

    // Sets tip and icon; `add` puts the icon into the notification area first.
    void systray(const QString& message, const QIcon& icon, bool add = false);
    void remove();

    QString tip() const { return m_icon.toolTip(); }
    bool isShown() const { return m_icon.isVisible(); }
    QIcon icon() const { return m_icon.icon(); }

    // What the notification area reports about a click on the icon.
    void activate(QSystemTrayIcon::ActivationReason reason);

Q_SIGNALS:
    // A click, which may be the first of a double click.
    void clicked();
    void doubleClicked();

private:
    QSystemTrayIcon m_icon;
};

// The menus of the hidden window: the tray's Show/Exit menu and the Refresh menu, whose checked level
// is kept as a setting between runs.
class HiddenMenus : public QObject {
    Q_OBJECT

public:
    explicit HiddenMenus(QObject* parent = nullptr);
    ~HiddenMenus() override;

    using Level = app::RefreshLevel;

    // Checks the level's item and unchecks the others.
    void choose(Level level);
    // The level whose item is checked, the lowest when more are; none when no item is.
    std::optional<Level> checked() const;

    QMenu* refreshMenu() const { return m_refresh; }
    QMenu* trayMenu() const { return m_trayMenu; }
    QAction* item(Level level) const;
    QAction* showItem() const { return m_show; }
    QAction* exitItem() const { return m_exit; }

private:
    QMenu* m_refresh;
    QAction* m_high;
    QAction* m_medium;
    QAction* m_low;
    QMenu* m_trayMenu;
    QAction* m_show;
    QAction* m_exit;
};

} // namespace qv::ui
