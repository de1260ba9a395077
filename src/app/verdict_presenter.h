#pragma once

#include "app/ports.h"
#include "app/views.h"
#include "platform/clock.h"
#include "scan/scan.h"
#include "scan/verdict.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace qv::app {

// The tip as the tray icon carries it: cut after its 64th character or filled with blanks to 64, where a
// character is a UTF-16 unit, as the notification area counts them; a character that would not fit
// whole is left out.
std::string trayTip(std::string_view message);

// Shows what the monitor has to say on the main window, the tray icon and the alert popup. Every text
// from the system and the core becomes display text here.
class VerdictPresenter {
public:
    // `mainWindowWanted` runs when the popup was clicked.
    VerdictPresenter(MainView& window, TrayView& tray, WindowMaker& windows, const FrontEnd& frontEnd,
                     const Clock& clock, std::function<void()> mainWindowWanted);
    ~VerdictPresenter();
    VerdictPresenter(const VerdictPresenter&) = delete;
    VerdictPresenter& operator=(const VerdictPresenter&) = delete;

    // The icon comes into the notification area while start-up runs.
    void showStarting();
    // Processes started or ended, and a rescan comes.
    void showChecking();
    // A scan's rows, and its verdict; nothing listed empties the process list and keeps the verdict.
    void showScan(const std::optional<ScanResult>& result);
    // Replaces the message box's text with the time and `text`, whose CR LF pairs are its line breaks.
    void showMessage(const std::string& text);
    // The user opened the main window, whose message box tells what ran and ended.
    void mainWindowShown() { m_ended.seen(); }
    // Tells the user in a box, once for each new problem, what keeps the cache folder from being used.
    void tellCacheFolderProblem(std::error_code problem, const std::string& folder);

private:
    void present(const VerdictNotice& notice);
    // Replaces the message box's text with the time and `text`.
    void stampMessage(const std::string& text);
    AlertView& alert();

    MainView& m_window;
    TrayView& m_tray;
    WindowMaker& m_windows;
    Prompter& m_prompter;
    Dispatcher& m_dispatcher;
    const TimeText& m_timeText;
    const Clock& m_clock;
    std::function<void()> m_mainWindowWanted;
    // The popup, until a new one is wanted after it closed: a view is never let go from its own event.
    std::unique_ptr<AlertView> m_alert;
    bool m_alertOpen = false;
    EndedUntilSeen m_ended;
    std::error_code m_cacheProblem; // the one the user was told of last
    // Gone with the presenter, so that a box posted for later does not come after it.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
};

} // namespace qv::app
