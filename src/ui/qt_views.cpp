/*
 * Adapts the Qt windows to the monitor's view interfaces. The main view forwards panel content and
 * window events to MainWindow and loads the panel's icon, the tray view drives the tray icon and
 * its menu, and the window maker makes alert and tour views that each own a window with no parent.
 * IconLoader may answer an icon request at once or later under a ticket; only the latest request's
 * ticket is shown, and the generic program picture is kept once loaded and reused.
 */
#include "ui/qt_views.h"

#include "ui/icon_image.h"
#include "ui/pictures.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtMath>
#include <chrono>

namespace qv::ui {
namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

// A picture drawn for a screen of `ratio` device pixels to the pixel.
QIcon iconOf(const QImage& picture, qreal ratio) {
    QPixmap pixmap = QPixmap::fromImage(picture);
    // The picture is loaded at device size, and the ratio makes it draw at its logical size: 48
    // device pixels at ratio 2 show as 24.
    pixmap.setDevicePixelRatio(ratio);
    return QIcon(pixmap);
}

// The theme's name for the picture of a program, which the file icons of desktops give executables.
// Looked up like an entry's icon: the file icons' own lookup opens whatever it finds.
const std::string kProgramPicture = "application-x-executable";

app::Rect rectOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// A window of its own, without a parent to take it along: it goes with its view, unless it closed and
// went first. What it reports ends with the view.
template <typename Window> class OwnWindow {
public:
    explicit OwnWindow(Window* window)
        : m_window(window) {}
    ~OwnWindow() {
        // Connections are cut before the delete, so signals the window sends while it is
        // destroyed, destroyed among them, reach none of the view's callbacks during its own
        // teardown.
        if (m_window) {
            QObject::disconnect(m_window, nullptr, nullptr, nullptr);
            delete m_window.data();
        }
    }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;

    Window* get() const { return m_window.data(); }
    Window* operator->() const { return m_window.data(); }

private:
    QPointer<Window> m_window;
};

class QtAlertView final : public app::AlertView {
public:
    explicit QtAlertView(app::AlertEvents events)
        : m_popup(new AlertPopup()) {
        // Each callback has the popup as its context, so its connection ends with the popup.
        QObject::connect(m_popup.get(), &AlertPopup::openMainWindow, m_popup.get(),
                         std::move(events.openMainWindow));
        QObject::connect(m_popup.get(), &AlertPopup::closing, m_popup.get(), std::move(events.closed));
    }

    void fill(const std::string& programs, const std::string& title, const std::string& advice) override {
        m_popup->help(fromUtf8(programs), fromUtf8(title), fromUtf8(advice));
    }
    void warn(AlertPicture picture) override { m_popup->warn(picture); }
    app::AlertGround ground() const override {
        app::AlertGround ground;
        ground.width = AlertPopup::size().width();
        ground.height = AlertPopup::size().height();
        // Made on the primary screen, as a window without a parent is.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // Without a primary screen, the ground carries only the popup's size, and its screen
            // rectangles keep app::AlertGround's defaults.
            ground.screen = rectOf(screen->geometry());
            ground.available = rectOf(screen->availableGeometry());
        }
        return ground;
    }
    void moveTo(app::Point topLeft) override { m_popup->move(topLeft.x, topLeft.y); }
    void show() override { m_popup->show(); }
    void dismiss() override { m_popup->dismiss(); }

private:
    OwnWindow<AlertPopup> m_popup;
};

class QtTourView final : public app::TourView {
public:
    explicit QtTourView(app::TourEvents events)
        : m_tour(new TourWindow()) {
        QObject::connect(m_tour.get(), &TourWindow::nextClicked, m_tour.get(), std::move(events.next));
        // Closed, the window deletes itself.
        QObject::connect(m_tour.get(), &QObject::destroyed, std::move(events.closed));
    }

    void showPage(int page) override { m_tour->showPage(page); }
    void close() override { m_tour->close(); }
    void bringForward() override {
        // A hidden window is shown first, so that it can be raised and given focus.
        m_tour->show();
        m_tour->raise();
        m_tour->activateWindow();
    }

private:
    OwnWindow<TourWindow> m_tour;
};

} // namespace

QtMainView::QtMainView(MainWindow& window, HiddenMenus& menus, const IconFiles& iconFiles, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_menus(menus)
    , m_icons(new IconLoader(iconFiles, this)) {
    m_icons->setObjectName(QStringLiteral("iconLoader"));
    connect(m_icons, &IconLoader::loaded, this, &QtMainView::showLoadedIcon);
    // The refresh menu opens at the point the window gives.
    connect(&m_window, &MainWindow::refreshMenuRequested, this,
            [this](const QPoint& at) { m_menus.refreshMenu()->popup(at); });
}

void QtMainView::listen(app::MainWindowEvents events) {
    // Each event the listener takes; one it leaves empty is not followed.
    const auto follow = [this](auto signal, auto event) {
        if (event) {
            connect(&m_window, signal, this, std::move(event));
        }
    };
    follow(&MainWindow::exitRequested, std::move(events.exit));
    follow(&MainWindow::aboutRequested, std::move(events.about));
    follow(&MainWindow::helpRequested, std::move(events.help));
    follow(&MainWindow::webLinkRequested, std::move(events.webLink));
    follow(&MainWindow::processListClicked, std::move(events.rowClicked));
    follow(&MainWindow::trustThisRequested, std::move(events.trustThis));
    follow(&MainWindow::notTrustedRequested, std::move(events.notTrusted));
    follow(&MainWindow::unloadThisRequested, std::move(events.unloadThis));
    follow(&MainWindow::deleteOrRecoverRequested, std::move(events.deleteOrRecover));
    follow(&MainWindow::tabClicked, std::move(events.tabClicked));
    follow(&MainWindow::removeTheseRequested, std::move(events.removeThese));
    follow(&MainWindow::seenChanged, std::move(events.seenChanged));
}

void QtMainView::setWebAddress(const std::string& address) {
    m_window.setWebAddress(fromUtf8(address));
}

void QtMainView::setMessage(const std::string& text) {
    m_window.setMessage(fromUtf8(text));
}

void QtMainView::checkLevel(app::RefreshLevel level) {
    m_menus.choose(level);
}

std::optional<app::RefreshLevel> QtMainView::checkedLevel() const {
    return m_menus.checked();
}

void QtMainView::closeForSessionEnd() {
    // The flag is set before the close, so the window already knows the session is ending while it
    // closes.
    m_window.setSessionEnding(true);
    m_window.close();
}

std::optional<ProcessRow> QtMainView::selectedRow() const {
    return m_window.selectedRow();
}

void QtMainView::fillPanel(const app::PanelContent& content) {
    m_window.setFourthLink(fromUtf8(content.fourthLink), fromUtf8(content.fourthTip));
    m_window.setPanelPath(fromUtf8(content.path));
    m_window.setProgramName(fromUtf8(content.programName));
    m_window.setPanelIcon(programIcon(content.icon));
}

QIcon QtMainView::programIcon(const app::PanelIcon& icon) {
    // Clearing the awaited ticket first drops any answer still due for an earlier row, so a slow
    // icon cannot replace this one.
    m_awaitedIcon = 0;
    if (!icon.entryIcon.empty()) {
        return loadIcon(icon.entryIcon, true);
    }
    return loadIcon(kProgramPicture, false);
}

QIcon QtMainView::loadIcon(const std::string& name, bool thenGeneric) {
    // Long enough for an icon on a local disk, so that the panel does not show another one first; short
    // enough that the click still answers at once.
    constexpr std::chrono::milliseconds kIconWait{20};
    const bool generic = name == kProgramPicture;
    const qreal ratio = m_window.devicePixelRatioF();
    // The generic picture is asked for only until one answer has come, even a null one, which then
    // gives an empty icon.
    if (generic && m_programPicture) {
        return iconOf(*m_programPicture, ratio);
    }
    const int size = m_window.panelIconSize();
    // The search uses the logical size and the ratio rounded up, and the image is wanted at the
    // device size rounded up: a 32-pixel icon at ratio 1.5 asks iconSearch(32, 2) for a 48-pixel
    // image.
    const auto started = m_icons->load(name, iconSearch(size, qCeil(ratio)), qCeil(size * ratio), kIconWait);
    // No picture came within kIconWait: the ticket is kept along with what to do when it answers,
    // and meanwhile the panel shows the generic picture if known, else nothing.
    if (!started.picture) {
        m_awaitedIcon = started.ticket;
        m_genericAfterAwaited = thenGeneric;
        m_awaitingGeneric = generic;
        return m_programPicture ? iconOf(*m_programPicture, ratio) : QIcon();
    }
    if (generic) {
        m_programPicture = *started.picture;
    }
    if (!started.picture->isNull()) {
        return iconOf(*started.picture, ratio);
    }
    // Only an entry's icon falls back; the generic request passes false, so the recursion stops
    // after one step.
    return thenGeneric ? loadIcon(kProgramPicture, false) : QIcon();
}

void QtMainView::showLoadedIcon(quint64 ticket, const QImage& picture) {
    // Answers to any ticket other than the latest request, including requests since replaced, are
    // dropped.
    if (ticket != m_awaitedIcon) {
        return;
    }
    m_awaitedIcon = 0;
    if (m_awaitingGeneric) {
        m_programPicture = picture;
    }
    if (!picture.isNull()) {
        m_window.setPanelIcon(iconOf(picture, m_window.devicePixelRatioF()));
    } else if (m_genericAfterAwaited) {
        m_window.setPanelIcon(loadIcon(kProgramPicture, false));
    }
}

// Both tray pictures are made once here and reused on each show.
QtTrayView::QtTrayView(TrayIcon& tray, HiddenMenus& menus, QObject* parent)
    : QObject(parent)
    , m_tray(tray)
    , m_menus(menus)
    , m_programIcon(pictures::programIcon())
    , m_checkingIcon(pictures::checkingIcon()) {}

void QtTrayView::listen(app::TrayEvents events) {
    // Events left empty are not connected.
    if (events.clicked) {
        connect(&m_tray, &TrayIcon::clicked, this, std::move(events.clicked));
    }
    if (events.doubleClicked) {
        connect(&m_tray, &TrayIcon::doubleClicked, this, std::move(events.doubleClicked));
    }
    if (events.show) {
        connect(m_menus.showItem(), &QAction::triggered, this, std::move(events.show));
    }
    if (events.exit) {
        connect(m_menus.exitItem(), &QAction::triggered, this, std::move(events.exit));
    }
}

void QtTrayView::show(const std::string& tip, app::TrayPicture picture, bool add) {
    // The yellow-screen picture is shown only for TrayPicture::Checking; every other picture shows
    // the program icon.
    m_tray.systray(fromUtf8(tip), picture == app::TrayPicture::Checking ? m_checkingIcon : m_programIcon,
                   add);
}

void QtTrayView::popUpMenu() {
    m_menus.trayMenu()->popup(QCursor::pos());
}

std::chrono::milliseconds QtTrayView::doubleClickTime() const {
    return std::chrono::milliseconds(QApplication::doubleClickInterval());
}

std::unique_ptr<app::AlertView> QtWindowMaker::makeAlert(app::AlertEvents events) {
    return std::make_unique<QtAlertView>(std::move(events));
}

std::unique_ptr<app::TourView> QtWindowMaker::makeTour(app::TourEvents events) {
    return std::make_unique<QtTourView>(std::move(events));
}

// The views take the window, tray and menus by reference, and the main view connects to the window
// and to its refresh signal at once, so those members must be built before the views.
QtViews::QtViews(const IconFiles& iconFiles)
    : m_mainView(m_window, m_menus, iconFiles)
    , m_trayView(m_tray, m_menus) {}

} // namespace qv::ui
