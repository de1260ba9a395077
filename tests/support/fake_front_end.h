#pragma once

// The front end's services as tests, tools and benchmarks give them to the monitor's behaviour: timers
// that tick when told, a queue that runs when told, settings in memory, and boxes that answer at once.

#include "app/ports.h"
#include "app/timer_roles.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Timers found by name, which tick only when fired.
class FakeTimers final : public app::Timers {
public:
    struct State {
        app::TimerShape shape;
        std::function<void()> tick;
        bool active = false;
    };

    std::unique_ptr<app::Timer> make(std::string_view name, app::TimerShape shape,
                                     std::function<void()> tick) override;

    // A tick of the timer named `name`, as if its interval had passed: a single-shot one stops first.
    // Throws when there is no such timer; fires it running or not, as a tick queued before a stop would.
    void fire(const std::string& name);
    bool isActive(const std::string& name) const;
    std::chrono::milliseconds interval(const std::string& name) const;
    // The same, for the monitor's timers by role.
    void fire(app::TimerRole role) { fire(std::string(app::timerName(role))); }
    bool isActive(app::TimerRole role) const { return isActive(std::string(app::timerName(role))); }
    std::chrono::milliseconds interval(app::TimerRole role) const {
        return interval(std::string(app::timerName(role)));
    }

private:
    const std::shared_ptr<State>& state(const std::string& name) const;

    std::map<std::string, std::shared_ptr<State>> m_timers;
};

// Work posted from any thread, run when the test says.
class FakeDispatcher final : public app::Dispatcher {
public:
    void post(std::function<void()> work) override;
    void letEventsRun() override { ++eventRuns; }

    // Runs what was posted, and what that posts, until nothing is left: the number of pieces run.
    int runPosted();

    int eventRuns = 0;

private:
    std::mutex m_mutex;
    std::vector<std::function<void()>> m_posted;
};

class FakeSettings final : public app::Settings {
public:
    std::optional<std::string> read(std::string_view key) const override;
    void write(std::string_view key, std::string_view value) override;

    std::map<std::string, std::string, std::less<>> values;
    int writes = 0;
};

// What the session asks for, when the test says.
class FakeSession final : public app::Session {
public:
    void follow(std::function<void()> save, std::function<void()> end) override {
        askToSave = std::move(save);
        m_end = std::move(end);
    }
    void askToEnd() { m_end(); }

    std::function<void()> askToSave;

private:
    std::function<void()> m_end;
};

class FakeShell final : public app::Shell {
public:
    void openAddress(const std::string& address) override { opened.push_back(address); }

    std::vector<std::string> opened;
};

// The time of day as "HH:MM:SS", in UTC.
class FakeTimeText final : public app::TimeText {
public:
    std::string timeOfDay(std::chrono::system_clock::time_point time) const override;
};

// Answers every box at once, noting what it said; `answer` answers the questions. With a name given,
// each box is also said on standard error under that name: a tool or a benchmark that meets one was
// not meant to.
class RecordingPrompter final : public app::Prompter {
public:
    struct Box {
        app::BoxOwner owner;
        std::string title;
        std::string text;
    };

    RecordingPrompter() = default;
    explicit RecordingPrompter(const char* sayAs)
        : m_sayAs(sayAs) {}

    void information(app::BoxOwner owner, const std::string& title, const std::string& text) override;
    void error(app::BoxOwner owner, const std::string& title, const std::string& text) override;
    bool question(app::BoxOwner owner, const std::string& title, const std::string& text) override;
    void dismiss() override { ++dismissals; }

    bool anyBox() const { return !boxes.empty() || !errors.empty() || !questions.empty(); }

    std::vector<Box> boxes; // information
    std::vector<Box> errors;
    std::vector<Box> questions;
    bool answer = true;
    int dismissals = 0;
    // What happens while a box is open, as if its event loop ran it.
    std::function<void()> duringInformation;
    std::function<void()> duringError;

private:
    void say(const Box& box) const;

    const char* m_sayAs = nullptr;
};

// The data folders' guards, which answer as the test says.
struct FakeGuards {
    // What each acquire answers, and the problem it then tells.
    app::InstanceGuard::Outcome outcome = app::InstanceGuard::Outcome::Alone;
    std::string problem;
    // The folders guarded, and what the last acquire was given to call on a later start's request.
    std::vector<std::string> folders;
    std::function<void()> showRequested;

    std::function<std::unique_ptr<app::InstanceGuard>(const std::string&)> factory();
};

// The front end's services of a test, all fakes.
struct FakeFrontEnd {
    app::FrontEnd ports() {
        return {timers, dispatcher, settings, session, shell, timeText, prompter, guards.factory()};
    }

    FakeTimers timers;
    FakeDispatcher dispatcher;
    FakeSettings settings;
    FakeSession session;
    FakeShell shell;
    FakeTimeText timeText;
    RecordingPrompter prompter;
    FakeGuards guards;
};

} // namespace qv::test
