#include "ui/tray.h"

#include "ui/pictures.h"
#include "ui/plain_text.h"
#include "ui/tray_roles.h"

#include <QApplication>
#include <QCursor>

namespace qv::ui {
namespace {

constexpr int kTipLength = 64;

} // namespace

TrayIcon::TrayIcon(QObject* parent)
    : QObject(parent) {
    m_icon.setObjectName(ui::objectName(TrayRole::Icon));
    m_pendingMenu.setSingleShot(true);
    connect(&m_pendingMenu, &QTimer::timeout, this, [this] { Q_EMIT menuRequested(QCursor::pos()); });
    connect(&m_icon, &QSystemTrayIcon::activated, this, &TrayIcon::activate);
}

QString TrayIcon::tipText(const QString& message) {
    return message.left(kTipLength).leftJustified(kTipLength, QLatin1Char(' '));
}

void TrayIcon::systray(const QString& message, const QIcon& icon, bool add) {
    m_icon.setIcon(icon);
    m_icon.setToolTip(plainTip(tipText(message)));
    if (add) {
        m_icon.show();
    }
}

void TrayIcon::remove() {
    m_pendingMenu.stop();
    m_icon.hide();
}

void TrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        m_pendingMenu.start(QApplication::doubleClickInterval());
        break;
    case QSystemTrayIcon::DoubleClick:
        m_pendingMenu.stop();
        Q_EMIT showRequested();
        break;
    case QSystemTrayIcon::Context:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

HiddenMenus::HiddenMenus(QObject* parent)
    : QObject(parent)
    , m_refresh(new QMenu(textOf(TrayRole::RefreshMenu)))
    , m_right(new QMenu(textOf(TrayRole::RightMenu))) {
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
        connect(action, &QAction::triggered, this, [this, level = level] { choose(level); });
    }
    m_right->setObjectName(ui::objectName(TrayRole::RightMenu));
    m_show = m_right->addAction(textOf(TrayRole::Show));
    m_show->setObjectName(ui::objectName(TrayRole::Show));
    m_exit = m_right->addAction(textOf(TrayRole::Exit));
    m_exit->setObjectName(ui::objectName(TrayRole::Exit));

    // As the window was designed: Medium checked, its interval, the timer off.
    m_medium->setChecked(true);
    m_timer1.setObjectName(ui::objectName(TrayRole::RefreshTimer));
    m_timer1.setInterval(10000);
}

HiddenMenus::~HiddenMenus() {
    delete m_refresh;
    delete m_right;
}

void HiddenMenus::choose(Level level) {
    m_high->setChecked(level == Level::High);
    m_medium->setChecked(level == Level::Medium);
    m_low->setChecked(level == Level::Low);
    switch (level) {
    case Level::High:
        m_timer1.setInterval(5000);
        break;
    case Level::Medium:
        m_timer1.setInterval(10000);
        break;
    case Level::Low:
        m_timer1.setInterval(60000);
        break;
    }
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
