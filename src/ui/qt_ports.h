#pragma once

// The window thread's services as Qt gives them, for the monitor's behaviour.

#include "app/ports.h"

#include <QObject>
#include <QString>

namespace qv::ui {

// Timers on QTimer, each a child of this object under its name.
class QtTimers final : public QObject, public app::Timers {
    Q_OBJECT

public:
    explicit QtTimers(QObject* parent = nullptr);

    std::unique_ptr<app::Timer> make(std::string_view name, app::TimerShape shape,
                                     std::function<void()> tick) override;
};

// Work posted to the window thread through its event loop.
class QtDispatcher final : public QObject, public app::Dispatcher {
    Q_OBJECT

public:
    explicit QtDispatcher(QObject* parent = nullptr);

    void post(std::function<void()> work) override;
    void letEventsRun() override;
};

// The user's settings of an application of an organisation, in QSettings' native place and format.
class QtSettings final : public app::Settings {
public:
    QtSettings(QString organisation, QString application);

    std::optional<std::string> read(std::string_view key) const override;
    void write(std::string_view key, std::string_view value) override;

private:
    QString m_organisation;
    QString m_application;
};

// The session manager's save requests, and the application's end.
class QtSession final : public QObject, public app::Session {
    Q_OBJECT

public:
    explicit QtSession(QObject* parent = nullptr);

    void follow(std::function<void()> save, std::function<void()> end) override;
};

// Addresses opened by the desktop's handlers.
class QtShell final : public app::Shell {
public:
    void openAddress(const std::string& address) override;
};

// The locale's long time format, without its time zone.
class QtTimeText final : public app::TimeText {
public:
    std::string timeOfDay(std::chrono::system_clock::time_point time) const override;
};

// The Qt front end's services over one prompter, with the settings of the monitor.
class QtFrontEnd {
public:
    explicit QtFrontEnd(app::Prompter& prompter);

    app::FrontEnd ports();
    // Where tools and tests find the timers by name.
    QtTimers& timers() { return m_timers; }

private:
    app::Prompter& m_prompter;
    QtTimers m_timers;
    QtDispatcher m_dispatcher;
    QtSettings m_settings;
    QtSession m_session;
    QtShell m_shell;
    QtTimeText m_timeText;
};

} // namespace qv::ui
