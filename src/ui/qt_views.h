#pragma once

// The Qt windows as the monitor's views.

#include "app/views.h"
#include "platform/icon_files.h"
#include "ui/alert_popup.h"
#include "ui/icon_loader.h"
#include "ui/main_window.h"
#include "ui/tour_window.h"
#include "ui/tray.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <optional>

namespace qv::ui {

class QtMainView final : public QObject, public app::MainView {
    Q_OBJECT

public:
    // `iconFiles` are where the panel's icons are looked up, off the window thread.
    QtMainView(MainWindow& window, HiddenMenus& menus, const IconFiles& iconFiles, QObject* parent = nullptr);

    void listen(app::MainWindowEvents events) override;
    void adjustLayout() override { m_window.adjustLayout(); }
    void styleMessageBox() override { m_window.styleMessageBox(); }
    void blendMessageBox() override { m_window.blendMessageBox(); }
    void showFooter() override { m_window.time1(); }
    void setWebAddress(const std::string& address) override;
    void showRows(const std::vector<ProcessRow>& rows) override { m_window.showRows(rows); }
    void showLook(const VerdictLook& look) override { m_window.showLook(look); }
    void setMessage(const std::string& text) override;
    void checkLevel(app::RefreshLevel level) override;
    std::optional<app::RefreshLevel> checkedLevel() const override;
    void showWindow() override { m_window.showMainWindow(); }
    bool isVisible() const override { return m_window.isVisible(); }
    bool isSeen() const override { return m_window.isSeen(); }
    void closeForSessionEnd() override;
    std::optional<ProcessRow> selectedRow() const override;
    void selectTab(app::Tab tab) override { m_window.selectTab(tab); }
    void showPanes(const app::Panes& panes) override { m_window.showPanes(panes); }
    void fillPanel(const app::PanelContent& content) override;
    void showConnections(const std::vector<ProgramConnection>& connections) override {
        m_window.showConnections(connections);
    }
    void prepareTrustedList() override { m_window.prepareTrustedList(); }
    void showTrustedEntries(const std::vector<std::string>& entries) override {
        m_window.showTrustedEntries(entries);
    }
    std::vector<std::string> tickedEntries() const override { return m_window.tickedEntries(); }

private:
    // The program's icon for the panel: its desktop entry's, else the theme's picture of a program. An
    // icon that takes long to load is shown when it comes, if the panel still shows the program.
    QIcon programIcon(const app::PanelIcon& icon);
    // Starts loading the icon that `name` names, the theme's picture of a program after it when
    // `thenGeneric` and it gives none: the icon when it came at once, else none for now.
    QIcon loadIcon(const std::string& name, bool thenGeneric);
    void showLoadedIcon(quint64 ticket, const QImage& picture);

    MainWindow& m_window;
    HiddenMenus& m_menus;
    IconLoader* m_icons;
    // The load of the panel's icon that is still awaited, or 0; whether the theme's picture of a program
    // is to be loaded when it brings none.
    quint64 m_awaitedIcon = 0;
    bool m_genericAfterAwaited = false;
    bool m_awaitingGeneric = false;
    // The theme's picture of a program, once loaded (null when the theme has none): what the panel shows
    // while an icon loads.
    std::optional<QImage> m_programPicture;
};

class QtTrayView final : public QObject, public app::TrayView {
    Q_OBJECT

public:
    QtTrayView(TrayIcon& tray, HiddenMenus& menus, QObject* parent = nullptr);

    void listen(app::TrayEvents events) override;
    void show(const std::string& tip, app::TrayPicture picture, bool add) override;
    void remove() override { m_tray.remove(); }
    void popUpMenu() override;
    std::chrono::milliseconds doubleClickTime() const override;

private:
    TrayIcon& m_tray;
    HiddenMenus& m_menus;
    // Made once: a tray that draws or sends the icon keeps each new picture in the application's pixmap
    // cache, and the icon changes twice at every rescan.
    const QIcon m_programIcon;
    const QIcon m_checkingIcon;
};

// The alert popups and the tour, each a window of its own.
class QtWindowMaker final : public app::WindowMaker {
public:
    std::unique_ptr<app::AlertView> makeAlert(app::AlertEvents events) override;
    std::unique_ptr<app::TourView> makeTour(app::TourEvents events) override;
};

// The monitor's Qt windows, and the views over them.
class QtViews {
public:
    explicit QtViews(const IconFiles& iconFiles);

    app::Views views() { return {m_mainView, m_trayView, m_windows}; }
    MainWindow& window() { return m_window; }
    TrayIcon& tray() { return m_tray; }
    HiddenMenus& menus() { return m_menus; }
    QtMainView& mainView() { return m_mainView; }

private:
    MainWindow m_window;
    TrayIcon m_tray;
    HiddenMenus m_menus;
    QtMainView m_mainView;
    QtTrayView m_trayView;
    QtWindowMaker m_windows;
};

} // namespace qv::ui
