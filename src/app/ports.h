#pragma once

// What the monitor's behaviour takes from a front end: the window thread's timers and queue, the
// settings, the second-start guard, the session, the shell, the clock's text and the boxes. Each front
// end (Qt on Linux, Win32 on Windows) implements them; tests give fakes. Texts cross them as UTF-8, and
// every text from the system has been made display text (qv::displayText) before it does: a view shows
// it as plain text, with "\n" as its line breaks.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::app {

// A timer of the window thread; its tick runs there.
class Timer {
public:
    virtual ~Timer() = default;

    // Starts it, or starts it again from now when it runs.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

struct TimerShape {
    std::chrono::milliseconds interval{0};
    // Ticks once, then stops.
    bool singleShot = false;
    // Ticks to the millisecond: a coarse timer may shift a tick by 5% of its interval.
    bool precise = false;
};

class Timers {
public:
    virtual ~Timers() = default;

    // A stopped timer that runs `tick` at each tick while it lives. `name` is how tools and tests find it.
    virtual std::unique_ptr<Timer> make(std::string_view name, TimerShape shape,
                                        std::function<void()> tick) = 0;
};

// The window thread's queue.
class Dispatcher {
public:
    virtual ~Dispatcher() = default;

    // Runs `work` on the window thread, after what is queued there now. Safe from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Lets the window thread's pending events run, from the middle of a long piece of work.
    virtual void letEventsRun() = 0;
};

// The user's settings, kept between runs.
class Settings {
public:
    virtual ~Settings() = default;

    virtual std::optional<std::string> read(std::string_view key) const = 0;
    // Stored at once: the program may end right after.
    virtual void write(std::string_view key, std::string_view value) = 0;
};

// One monitor per data folder.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;

    enum class Outcome {
        Alone,       // this monitor is the folder's, and later starts are listened for
        OtherShown,  // another monitor has the folder and took the request to show its main window
        OtherSilent, // the folder is held, and no monitor takes the request
        Failed,      // the guard could not be set up
    };

    // Takes the folder, or asks the monitor that has it to show its main window. Once Alone,
    // `showRequested` runs on the window thread whenever a later start asks for the main window.
    virtual Outcome acquire(std::function<void()> showRequested) = 0;
    // After OtherSilent or Failed, what went wrong, for the user.
    virtual std::string problem() const = 0;
};

// The desktop session the monitor runs in.
class Session {
public:
    virtual ~Session() = default;

    // `save` runs when the session asks its programs to save (a log-out the user may still cancel);
    // `end` when the session ends or the program is told to stop.
    virtual void follow(std::function<void()> save, std::function<void()> end) = 0;
};

// What the desktop opens.
class Shell {
public:
    virtual ~Shell() = default;

    // Opens a web address (or a file's address) in the user's browser.
    virtual void openAddress(const std::string& address) = 0;
};

// The time of day as the user's locale writes it, without a time zone.
class TimeText {
public:
    virtual ~TimeText() = default;

    virtual std::string timeOfDay(std::chrono::system_clock::time_point time) const = 0;
};

// Which window a box belongs to.
enum class BoxOwner {
    None,       // start-up's boxes, before any window is shown
    MainWindow, // centred on it, and closed with it
};

// Every modal box the program shows goes through here, so tests can answer it instead of a user.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A box with the information icon and an OK button; returns when it is closed.
    virtual void information(BoxOwner owner, const std::string& title, const std::string& text) = 0;
    // A box with the error icon and an OK button.
    virtual void error(BoxOwner owner, const std::string& title, const std::string& text) = 0;
    // A question with Yes and No, Yes the default, no icon: true for Yes.
    virtual bool question(BoxOwner owner, const std::string& title, const std::string& text) = 0;
    // The program is ending and no one is left to answer: the open boxes close, a question as No, and
    // every later box returns at once the same way. A prompter that answers at once has nothing to do.
    virtual void dismiss() {}
};

} // namespace qv::app

namespace qv::app {

// The front end's services, as the monitor takes them.
struct FrontEnd {
    Timers& timers;
    Dispatcher& dispatcher;
    Settings& settings;
    Session& session;
    Shell& shell;
    TimeText& timeText;
    Prompter& prompter;
    // The guard of the data folder at the path it is given.
    std::function<std::unique_ptr<InstanceGuard>(const std::string& dataFolder)> guard;
};

} // namespace qv::app
