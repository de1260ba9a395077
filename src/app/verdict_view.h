#pragma once

#include "app/ports.h"
#include "platform/clock.h"
#include "scan/scan.h"
#include "scan/verdict.h"
#include "ui/alert_popup.h"
#include "ui/main_window.h"
#include "ui/tray.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace qv::app {

// Shows what the monitor has to say on the main window, the tray icon and the alert popup. Every text
// from the system and the core becomes display text here.
class VerdictView : public QObject {
    Q_OBJECT

public:
    VerdictView(ui::MainWindow& window, ui::TrayIcon& tray, const FrontEnd& frontEnd, const Clock& clock,
                QObject* parent = nullptr);
    ~VerdictView() override;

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

Q_SIGNALS:
    // The popup was clicked.
    void mainWindowWanted();

private:
    void present(const VerdictNotice& notice);
    // Replaces the message box's text with the time and `text`.
    void stampMessage(const QString& text);
    ui::AlertPopup& popup();

    ui::MainWindow& m_window;
    ui::TrayIcon& m_tray;
    Prompter& m_prompter;
    Dispatcher& m_dispatcher;
    const TimeText& m_timeText;
    const Clock& m_clock;
    QPointer<ui::AlertPopup> m_popup;
    EndedUntilSeen m_ended;
    std::error_code m_cacheProblem; // the one the user was told of last
    // Gone with the view, so that a box posted for later does not come after it.
    std::shared_ptr<int> m_alive = std::make_shared<int>();
    // Made once: a tray that draws or sends the icon keeps each new picture in the application's pixmap
    // cache, and the icon changes twice at every rescan.
    const QIcon m_programIcon;
    const QIcon m_checkingIcon;
};

} // namespace qv::app
