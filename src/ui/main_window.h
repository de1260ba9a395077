#pragma once

#include "connections/connection_list.h"
#include "scan/scan.h"
#include "ui/form_style.h"
#include "ui/link_label.h"
#include "ui/trusted_list_view.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QFrame;

namespace qv::ui {

// Data roles of a process row in lvwProcesses.
enum ProcessRowRole {
    RowKeyRole = Qt::UserRole, // "P<id>"
    RowIdRole,                 // the process id
    RowPathRole,               // the executable's path, as the bytes the system reported
    RowIconRole,               // 1 trusted, 2 changed, 3 unknown
    RowFileRootRole,           // where its file is reached from here; see ProcessImage
    RowNameRole,               // the executable's name, as the bytes the system reported
    RowNamespaceRole,          // its mount namespace; see ProcessImage
    RowEntryRole,              // the trusted-list entry of its program; see ProcessRow
    RowSourceRole,             // how its program was learnt; see ImageSource
};

// What a click on a process row hands the detail panel.
struct ClickedRow {
    QString key;
    ProcessImage image; // as the scan listed it; no running file
    RowIcon icon = RowIcon::Trusted;
    std::string entry;
};

// The main window: tabs on the left, the process list, the message box or the detail panel, the
// status box and the verdict's colours.
class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    // The window's title, also the settings' application name.
    static QString title();

    // Tab flags: 1 while the tab is selected.
    int tabMonitor() const { return m_tabMonitor; }
    int tabPrograms() const { return m_tabPrograms; }
    int tabUpdates() const { return m_tabUpdates; }

    void clickMonitorTab();
    void clickProgramsTab();
    void clickUpdatesTab();
    // A mouse move over one of the three tab labels.
    void hoverTab(LinkLabel* hovered);
    // The unselected tabs and the side bar take the bottom bar's colour.
    void refrl();
    void supershow();
    void superhide();
    void updateshow();
    // Puts the message box in its place and hides the detail panel.
    void hidedialog();
    // Shows the detail panel in the message box's place.
    void showdialog();
    // The selected process row, if any.
    std::optional<ClickedRow> selectedRow() const;
    // The panel's captions: the fourth link, the path, the program name; and its icon, cleared first.
    void setDeleteLink(const QString& caption, const QString& tooltip);
    void setPanelPath(const QString& path);
    void setProgramName(const QString& name);
    void setPanelIcon(const QIcon& icon);
    // The side of the panel's square icon, in pixels.
    int panelIconSize() const;

    // Colours, banner, captions and status picture of a verdict, then refrl.
    void showLook(const VerdictLook& look);
    Colour barColour() const { return m_barColour; }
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
    QTreeWidget* connectionView() const { return m_connections; }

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
    QListView* trustedList() const { return m_trustedList; }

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

    QListWidget* processList() const { return m_processes; }

Q_SIGNALS:
    void exitRequested();
    void aboutRequested();
    void helpRequested();
    void webLinkRequested();
    // The disabled "Refresh Time" label was clicked at this screen position.
    void refreshMenuRequested(const QPoint& at);
    // The Programs tab wants its list filled.
    void programsShown();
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
    QLabel* label(const char* name, const QRect& place, const QString& text = {});
    LinkLabel* link(const char* name, const QRect& place, const QString& text);
    void setBackground(QWidget* widget, Colour colour);
    // The tab labels with their flags.
    std::array<std::pair<LinkLabel*, int*>, 3> tabs();
    // Colours and flags of a tab click: the clicked tab white and selected, the others not.
    void selectTab(LinkLabel* selected);
    void followScreenWidth();
    void setSeen(bool seen);
    // The icon of a row of `kind`.
    const QIcon& rowIcon(RowIcon kind) const;

    int m_tabMonitor = 0;
    int m_tabPrograms = 0;
    int m_tabUpdates = 0;
    Colour m_barColour;
    bool m_shownBefore = false;
    bool m_sessionEnding = false;
    bool m_seen = false;

    QLabel* m_banner;
    QLabel* m_title;
    LinkLabel* m_monitorTab;
    LinkLabel* m_programsTab;
    LinkLabel* m_updatesTab;
    QLabel* m_sideBar;
    QListWidget* m_processes;
    QPlainTextEdit* m_messageBox;
    QLabel* m_statusPicture;
    QLabel* m_status;
    QListView* m_trustedList;
    TrustedListModel* m_trustedEntries;
    LinkLabel* m_removeThese;
    QLabel* m_updatesNotice;
    QLabel* m_footer;
    LinkLabel* m_webLink;
    QLabel* m_bottomBar;
    QLabel* m_iconBox;
    QLabel* m_nameBand;
    QLabel* m_programName;
    QLabel* m_programPath;
    LinkLabel* m_deleteLink;
    QTreeWidget* m_connections;
    std::vector<QWidget*> m_panel; // the detail panel, in the order hidedialog hides it
    // Made once and shared by every row of their kind, through every rebuild: the list's delegate puts
    // each picture it draws into the application's pixmap cache under the picture's own key, so
    // pictures made per row would add entries at every rescan while the window is seen, and past its
    // size limit the cache still keeps a key for each.
    std::array<QIcon, 3> m_rowIcons;
};

} // namespace qv::ui
