#pragma once

#include <string_view>

namespace qv::app {

// What each of the monitor's timers is for. Its name is how tools and tests find it in a front end.
enum class TimerRole {
    Events,     // takes the process events
    Burst,      // the rescan burst's two ticks
    BurstStart, // the first scan of a burst that process events set off
    Minutes,    // counts the minutes to the fallback scan
    TcpPoll,    // polls the TCP table for the detail panel's connections
    Restore,    // waits before a program's file is written back
    TrayMenu,   // opens the tray's menu once no double click came
};

constexpr std::string_view timerName(TimerRole role) {
    switch (role) {
    case TimerRole::Events:
        return "notifythrd";
    case TimerRole::Burst:
        return "Timer2";
    case TimerRole::BurstStart:
        return "burstStart";
    case TimerRole::Minutes:
        return "Timer4";
    case TimerRole::TcpPoll:
        return "Timer3";
    case TimerRole::Restore:
        return "Timer5";
    case TimerRole::TrayMenu:
        break;
    }
    return "trayMenu";
}

} // namespace qv::app
