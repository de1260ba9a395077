#include "ui/tray.h"

#include "ui/pictures.h"
#include "ui/plain_text.h"

namespace qv::ui {

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent) {
    m_icon.setObjectName(QStringLiteral("trayIcon"));
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activate);
}

void TrayIcon::systray(const QString& message, const QIcon& icon, bool add) {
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
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

HiddenMenus::HiddenMenus(QObject* parent)
    : QObject(parent)
    , m_refresh(new QMenu(QStringLiteral("Refresh")))
    , m_trayMenu(new QMenu(QStringLiteral("Right"))) {
    setObjectName(QStringLiteral("Form1"));
    m_refresh->setObjectName(QStringLiteral("mnurefresh"));
    m_high = m_refresh->addAction(QStringLiteral("High"));
    m_medium = m_refresh->addAction(QStringLiteral("Medium"));
    m_low = m_refresh->addAction(QStringLiteral("Low"));
    const struct {
        QAction* action;
        Level level;
        const char* name;
    } items[] = {
        {m_high, Level::High, "mnuHigh"}, {m_medium, Level::Medium, "mnuMed"}, {m_low, Level::Low, "mnuLow"}};
    for (const auto& [action, level, name] : items) {
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, level = level] { choose(level); });
    }
    m_trayMenu->setObjectName(QStringLiteral("mnuright"));
    m_show = m_trayMenu->addAction(QStringLiteral("Show"));
    m_show->setObjectName(QStringLiteral("mnuShow"));
    m_exit = m_trayMenu->addAction(QStringLiteral("Exit"));
    m_exit->setObjectName(QStringLiteral("mnuExit"));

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

QString HiddenMenus::settingValue(Level level) {
    switch (level) {
    case Level::High:
        return QStringLiteral("high");
    case Level::Medium:
        return QStringLiteral("med");
    case Level::Low:
        break;
    }
    return QStringLiteral("low");
}

std::optional<HiddenMenus::Level> HiddenMenus::levelNamed(const QString& value) {
    for (const Level level : {Level::Medium, Level::High, Level::Low}) {
        if (value == settingValue(level)) {
            return level;
        }
    }
    return std::nullopt;
}

QString HiddenMenus::valueToSave() const {
    QString value;
    if (m_high->isChecked()) {
        value = settingValue(Level::High);
    }
    if (m_medium->isChecked()) {
        value = settingValue(Level::Medium);
    }
    if (m_low->isChecked()) {
        value = settingValue(Level::Low);
    }
    return value;
}

QAction* HiddenMenus::item(Level level) const {
    switch (level) {
    case Level::High:
        return m_high;
    case Level::Medium:
        return m_medium;
    case Level::Low:
        break;
    }
    return m_low;
}

} // namespace qv::ui
