#pragma once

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

    enum class Level { High, Medium, Low };

    // Checks the level's item and unchecks the others.
    void choose(Level level);
    // The setting's value for a level, and the level a value names; any other value names none.
    static QString settingValue(Level level);
    static std::optional<Level> levelNamed(const QString& value);
    // The value to store: the tests of the three items, made one after the other.
    QString valueToSave() const;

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
