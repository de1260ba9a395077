#pragma once

#include "connections/connection_list.h"
#include "scan/scan.h"
#include "ui/detail_panel.h"
#include "ui/form_style.h"
#include "ui/link_label.h"
#include "ui/main_window_roles.h"
#include "ui/process_list.h"
#include "ui/programs_page.h"
#include "ui/tab_bar.h"
#include "ui/trusted_list_model.h"

#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace qv::ui {

// The main window's frame: the banner with its captions and links, the message box, the status box,
// the footer and the verdict's colours, around its four parts: the tab bar on the left, the process
// list, the detail panel in the message box's place, and the Programs tab's page.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The window's title, also the settings' application name.
    static QString title();

    // Tab flags: 1 while the tab is selected.
    int tabMonitor() const { return m_tabs->flag(TabBar::Tab::Monitor); }
    int tabPrograms() const { return m_tabs->flag(TabBar::Tab::Programs); }
    int tabUpdates() const { return m_tabs->flag(TabBar::Tab::Updates); }

    // A click on a tab, as the user's would be.
    void clickMonitorTab();
    void clickProgramsTab();
    void clickUpdatesTab();
    // Shows `tab` selected.
    void selectTab(app::Tab tab);
    // A mouse move over one of the three tab labels.
    void hoverTab(LinkLabel* hovered);
    // The unselected tabs and the side bar take the bottom bar's colour.
    void refrl();
    // Shows these panes and hides the others; the message box comes back to its place.
    void showPanes(const app::Panes& panes);
    // The selected process row, if any.
    std::optional<ProcessRow> selectedRow() const { return m_processes->selectedRow(); }
    // The panel's captions: the fourth link, the path, the program name; and its icon, cleared first.
    void setFourthLink(const QString& caption, const QString& tooltip);
    void setPanelPath(const QString& path);
    void setProgramName(const QString& name);
    void setPanelIcon(const QIcon& icon);
    // The side of the panel's square icon, in pixels.
    int panelIconSize() const;

    // Colours, banner, captions and status picture of a verdict, then refrl.
    void showLook(const VerdictLook& look);
    Colour barColour() const { return m_tabs->colour(); }
    // Replaces the message box's text.
    void setMessage(const QString& text);
    QString message() const;
    // The footer caption.
    void time1();
    // The address the web link opens; the link shows a short name of it.
    void setWebAddress(const QString& address);
    // Rebuilds the process list from a scan's rows.
    void showRows(const std::vector<ProcessRow>& rows);

    // Fills the detail panel's connection view.
    void showConnections(const std::vector<ProgramConnection>& connections);
    QTreeWidget* connectionView() const { return m_panel->connectionView(); }

    // The trusted list's part of the Programs tab: in the process list's place, "Remove these" beside
    // it, emptied for filling.
    void prepareTrustedList();
    // Fills the list with `entries`, unticked, in one step; each row keeps its entry's bytes for
    // removing it.
    void showTrustedEntries(const std::vector<std::string>& entries);
    // Adds an entry, unticked, after the others.
    void addTrustedEntry(const std::string& entry);
    // The entries ticked, from the first to the last.
    std::vector<std::string> tickedEntries() const;
    // The list's view; its model's rows are TrustedListModel's.
    QListView* trustedList() const { return m_programs->list(); }

    // Start-up's layout adjustments: the icon box right of the side bar, the trusted list in Arial 11
    // and as high as the process list, the Monitor tab selected.
    void adjustLayout();
    // Start-up's message box look: size 10, dark grey; later the window's background.
    void styleMessageBox();
    void blendMessageBox();

    // Shows the window, centred on the screen the first time, and brings it forward.
    void showMainWindow();
    // Whether the window can be seen: shown and not minimised.
    bool isSeen() const { return m_seen; }
    // While set, a close request closes the window instead of hiding it (the session is ending).
    void setSessionEnding(bool ending) { m_sessionEnding = ending; }

    ProcessList* processList() const { return m_processes; }
    TabBar* tabBar() const { return m_tabs; }
    DetailPanel* detailPanel() const { return m_panel; }
    ProgramsPage* programsPage() const { return m_programs; }

Q_SIGNALS:
    void exitRequested();
    void aboutRequested();
    void helpRequested();
    void webLinkRequested();
    // The disabled "Refresh Time" label was clicked at this screen position.
    void refreshMenuRequested(const QPoint& at);
    // A tab was clicked.
    void tabClicked(qv::app::Tab tab);
    // "Remove these" was clicked.
    void removeTheseRequested();
    // A click in the process list, or a row activated from the keyboard.
    void processListClicked();
    void trustThisRequested();
    void notTrustedRequested();
    void unloadThisRequested();
    void deleteOrRecoverRequested();
    // The window came into sight (shown, or restored from minimised) before it takes any input, or
    // went out of it (hidden, closed or minimised).
    void seenChanged(bool seen);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* label(MainRole role);
    LinkLabel* link(MainRole role);
    void followScreenWidth();
    void setSeen(bool seen);

    bool m_shownBefore = false;
    bool m_sessionEnding = false;
    bool m_seen = false;

    QLabel* m_banner;
    QLabel* m_title;
    QLabel* m_bottomBar;
    TabBar* m_tabs;
    ProcessList* m_processes;
    QLabel* m_updatesNotice;
    ProgramsPage* m_programs;
    QPlainTextEdit* m_messageBox;
    QLabel* m_statusPicture;
    QLabel* m_status;
    LinkLabel* m_webLink;
    QLabel* m_footer;
    DetailPanel* m_panel;
};

} // namespace qv::ui
