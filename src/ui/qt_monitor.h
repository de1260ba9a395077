#pragma once

#include "app/monitor.h"
#include "ui/qt_views.h"

#include <functional>
#include <vector>

namespace qv::ui {

// The monitor with the Qt windows as its views: what qvmon, the picture tools and the tests run.
class QtMonitor {
public:
    QtMonitor(const app::Services& services, const app::FrontEnd& frontEnd, app::Places places,
              const app::Timings& timings = {});

    app::Monitor& monitor() { return m_monitor; }
    bool create() { return m_monitor.create(); }
    app::Monitor::StartUp load() { return m_monitor.load(); }
    void exit() { m_monitor.exit(); }
    void endSession() { m_monitor.endSession(); }
    ProcessEventSource* events() const { return m_monitor.events(); }

    MainWindow& window() { return m_views.window(); }
    TrayIcon& tray() { return m_views.tray(); }
    HiddenMenus& menus() { return m_views.menus(); }
    // Where the panel's icon loader lives.
    QtMainView& mainView() { return m_views.mainView(); }

    // What runs when the monitor wants the program to end, with the exit code.
    void onFinished(std::function<void(int code)> finished) { m_onFinished = std::move(finished); }
    // The exit codes the monitor asked to end with so far.
    const std::vector<int>& finishedWith() const { return m_finishedWith; }

private:
    QtViews m_views;
    std::vector<int> m_finishedWith;
    std::function<void(int)> m_onFinished;
    app::Monitor m_monitor;
};

} // namespace qv::ui
