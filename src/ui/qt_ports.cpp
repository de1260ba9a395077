/*
 * Implements the monitor's ports on Qt: timers as QTimers, work posted through the event loop,
 * settings in QSettings, the session's save and quit signals, the desktop's address handler and a
 * time format. QtFrontEnd owns one of each and lends them, with the given prompter and the
 * lock-file guard, as an app::FrontEnd, so the references it hands out are good only while it
 * lives.
 */
#include "ui/qt_ports.h"

#include "app/refresh_level.h"
#include "ui/lock_file_guard.h"
#include "ui/message_time.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>
#include <QSettings>
#include <QTimer>
#include <QUrl>

namespace qv::ui {
namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtTimer final : public app::Timer {
public:
    // The QTimer is a child of the QtTimers object and carries the given name, so it can be found
    // by name; tick runs with the timer as context and stops once the timer is deleted.
    QtTimer(QObject* owner, std::string_view name, app::TimerShape shape, std::function<void()> tick)
        : m_timer(new QTimer(owner)) {
        m_timer->setObjectName(fromUtf8(name));
        m_timer->setInterval(shape.interval);
        m_timer->setSingleShot(shape.singleShot);
        if (shape.precise) {
            m_timer->setTimerType(Qt::PreciseTimer);
        }
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(tick));
    }
    // The owner may have taken the timer along already.
    ~QtTimer() override { delete m_timer.data(); }
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void start() override { m_timer->start(); }
    void stop() override { m_timer->stop(); }
    bool isActive() const override { return m_timer->isActive(); }

private:
    // A QPointer, so that a timer already deleted with its owner reads as null here, and deleting
    // a null pointer does nothing.
    QPointer<QTimer> m_timer;
};

} // namespace

QtTimers::QtTimers(QObject* parent)
    : QObject(parent) {}

std::unique_ptr<app::Timer> QtTimers::make(std::string_view name, app::TimerShape shape,
                                           std::function<void()> tick) {
    return std::make_unique<QtTimer>(this, name, shape, std::move(tick));
}

QtDispatcher::QtDispatcher(QObject* parent)
    : QObject(parent) {}

void QtDispatcher::post(std::function<void()> work) {
    // Queued to this object, which lives on the window thread: dropped if it goes first.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

// Handles the events waiting now and returns without waiting for more.
void QtDispatcher::letEventsRun() {
    QCoreApplication::processEvents();
}

QtSettings::QtSettings(QString organisation, QString application)
    : m_organisation(std::move(organisation))
    , m_application(std::move(application)) {}

std::optional<std::string> QtSettings::read(std::string_view key) const {
    // A QSettings is opened for each call, so each read sees whatever the writes before it synced.
    const QSettings settings(m_organisation, m_application);
    const QVariant value = settings.value(fromUtf8(key));
    // A key never written gives an invalid value, which reads as no setting rather than as an
    // empty string.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QtSettings::write(std::string_view key, std::string_view value) {
    QSettings settings(m_organisation, m_application);
    settings.setValue(fromUtf8(key), fromUtf8(value));
    // The value is written out before the call returns.
    settings.sync();
}

QtSession::QtSession(QObject* parent)
    : QObject(parent) {}

void QtSession::follow(std::function<void()> save, std::function<void()> end) {
    // Without a QGuiApplication, such as under a plain QCoreApplication, neither callback is ever
    // connected.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [save = std::move(save)](QSessionManager&) { save(); });
        // end runs whenever the application's event loop is about to quit, whatever made it quit.
        connect(application, &QCoreApplication::aboutToQuit, this, std::move(end));
    }
}

void QtShell::openAddress(const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
}

std::string QtTimeText::timeOfDay(std::chrono::system_clock::time_point time) const {
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch());
    // The time is taken in local time and only its time of day is kept; the date is dropped.
    return messageTime(QDateTime::fromMSecsSinceEpoch(since.count()).time()).toStdString();
}

// The store's names come from the core's constants as UTF-8, so every QtFrontEnd reads and writes
// the same settings.
QtFrontEnd::QtFrontEnd(app::Prompter& prompter)
    : m_prompter(prompter)
    , m_settings(QString::fromUtf8(app::kSettingsOrganisation.data(),
                                   static_cast<qsizetype>(app::kSettingsOrganisation.size())),
                 QString::fromUtf8(app::kSettingsApplication.data(),
                                   static_cast<qsizetype>(app::kSettingsApplication.size()))) {}

app::FrontEnd QtFrontEnd::ports() {
    return app::FrontEnd{m_timers, m_dispatcher, m_settings, m_session,
                         m_shell,  m_timeText,   m_prompter, &LockFileGuard::forFolder};
}

} // namespace qv::ui
