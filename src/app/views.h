#pragma once

// The windows as the monitor's behaviour sees them: what each shows when told, and the user's doings it
// reports through the events it was given. Texts are UTF-8 display text (see app/ports.h), shown as
// plain text; the views keep their own fonts, colours, places and pictures.

#include "app/tabs.h"
#include "connections/connection_list.h"
#include "scan/scan.h"
#include "scan/verdict.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::app {

// The refresh level of the hidden Refresh menu, kept in the settings.
enum class RefreshLevel { High, Medium, Low };

// What the user does in the main window.
struct MainWindowEvents {
    std::function<void()> exit;
    std::function<void()> about;
    std::function<void()> help;
    std::function<void()> webLink;
    // A click on a process row, or a row activated from the keyboard.
    std::function<void()> rowClicked;
    std::function<void()> trustThis;
    std::function<void()> notTrusted;
    std::function<void()> unloadThis;
    std::function<void()> deleteOrRecover;
    // A tab was clicked.
    std::function<void(Tab)> tabClicked;
    std::function<void()> removeThese;
    // The window came into sight (shown, or restored from minimised) before it takes any input, or went
    // out of it (hidden, closed or minimised).
    std::function<void(bool seen)> seenChanged;
};

// Which program's icon the detail panel shows: the icon its desktop entry names, else the theme's
// picture of a program. The view loads it without holding up the window thread.
struct PanelIcon {
    std::string entryIcon; // empty when the program has no entry or its entry names no icon
};

// What a click on a process row opens.
struct PanelContent {
    std::string path;        // the program's path
    std::string programName; // its entry's description, else its executable's name
    std::string fourthLink;  // "Delete This" or "Recover This"
    std::string fourthTip;
    PanelIcon icon;
};

class MainView {
public:
    virtual ~MainView() = default;

    // Where the user's doings go from now on.
    virtual void listen(MainWindowEvents events) = 0;

    // Start-up's steps: the layout's adjustments (the Monitor tab selected), the message box's look
    // while the list loads and after, the footer's caption, the web link's address.
    virtual void adjustLayout() = 0;
    virtual void styleMessageBox() = 0;
    virtual void blendMessageBox() = 0;
    virtual void showFooter() = 0;
    virtual void setWebAddress(const std::string& address) = 0;

    // A scan's rows, from the top; the selection stays on the row of the same process.
    virtual void showRows(const std::vector<ProcessRow>& rows) = 0;
    // Colours, banner, captions and status picture of a verdict.
    virtual void showLook(const VerdictLook& look) = 0;
    // Replaces the message box's text.
    virtual void setMessage(const std::string& text) = 0;
    // The Refresh menu's checked level, which the user may change from the menu; none when no item is.
    virtual void checkLevel(RefreshLevel level) = 0;
    virtual std::optional<RefreshLevel> checkedLevel() const = 0;

    // Shows the window, centred the first time, and brings it forward.
    virtual void showWindow() = 0;
    // Shown, whether minimised or not.
    virtual bool isVisible() const = 0;
    // Shown and not minimised.
    virtual bool isSeen() const = 0;
    // The session ends: the window closes instead of hiding.
    virtual void closeForSessionEnd() = 0;

    // The tab shown selected: white, the others in the bar colour.
    virtual void selectTab(Tab tab) = 0;
    // Shows these panes and hides the others.
    virtual void showPanes(const Panes& panes) = 0;

    // The selected process row, if any, as the scan listed it.
    virtual std::optional<ProcessRow> selectedRow() const = 0;
    // What the detail panel shows of a program, its icon cleared first.
    virtual void fillPanel(const PanelContent& content) = 0;
    virtual void showConnections(const std::vector<ProgramConnection>& connections) = 0;

    // The Programs tab's list: emptied for filling, then filled, unticked, in one step.
    virtual void prepareTrustedList() = 0;
    virtual void showTrustedEntries(const std::vector<std::string>& entries) = 0;
    // The entries ticked, from the first to the last, as the bytes they were given as.
    virtual std::vector<std::string> tickedEntries() const = 0;
};

// The picture in the notification area.
enum class TrayPicture { Program, Checking };

struct TrayEvents {
    // A click that may turn out the first of a double click.
    std::function<void()> clicked;
    std::function<void()> doubleClicked;
    // The items of its menu.
    std::function<void()> show;
    std::function<void()> exit;
};

class TrayView {
public:
    virtual ~TrayView() = default;

    virtual void listen(TrayEvents events) = 0;
    // Sets the tip, as it is, and the picture; `add` puts the icon into the notification area first.
    virtual void show(const std::string& tip, TrayPicture picture, bool add) = 0;
    virtual void remove() = 0;
    // Opens the Show/Exit menu where the pointer is.
    virtual void popUpMenu() = 0;
    // How long the desktop waits for the second click of a double click.
    virtual std::chrono::milliseconds doubleClickTime() const = 0;
};

struct Point {
    int x = 0;
    int y = 0;

    bool operator==(const Point&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Rect&) const = default;
};

// Where a popup stands, in pixels: the screen it is made on, whole and as the panels leave it, and the
// popup's own size.
struct AlertGround {
    Rect screen;
    Rect available;
    int width = 0;
    int height = 0;
};

// Where a popup of `ground` stands: its right edge on the screen's, its bottom edge 400 twips above the
// screen's bottom; but never over a panel, so within the area the panels leave.
Point alertPlace(const AlertGround& ground);

struct AlertEvents {
    // A text or the background was clicked: the popup closes and the main window wants showing.
    std::function<void()> openMainWindow;
    // The popup closed, whatever the reason; the next alert needs a new one.
    std::function<void()> closed;
};

// The small alert above every other window. One is made for each alert after the last one closed; a
// view that closed is not used again.
class AlertView {
public:
    virtual ~AlertView() = default;

    // The list of programs, the title line, and the advice as the tip of the list and of its link.
    virtual void fill(const std::string& programs, const std::string& title, const std::string& advice) = 0;
    virtual void warn(AlertPicture picture) = 0;
    virtual AlertGround ground() const = 0;
    virtual void moveTo(Point topLeft) = 0;
    // Shows it without taking the focus.
    virtual void show() = 0;
    // Closes it for good; the closed event comes.
    virtual void dismiss() = 0;
};

struct TourEvents {
    // "Next" was clicked.
    std::function<void()> next;
    std::function<void()> closed;
};

// The quick-start tour's window.
class TourView {
public:
    virtual ~TourView() = default;

    // Shows page `page`, from 1.
    virtual void showPage(int page) = 0;
    // Shows the window and brings it forward.
    virtual void bringForward() = 0;
    // Closes it for good; the closed event comes.
    virtual void close() = 0;
};

// Makes the windows that come and go.
class WindowMaker {
public:
    virtual ~WindowMaker() = default;

    virtual std::unique_ptr<AlertView> makeAlert(AlertEvents events) = 0;
    virtual std::unique_ptr<TourView> makeTour(TourEvents events) = 0;
};

// The monitor's windows.
struct Views {
    MainView& main;
    TrayView& tray;
    WindowMaker& windows;
};

} // namespace qv::app
