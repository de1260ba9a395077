#include "app/panel_controller.h"

#include "panel/detail_panel.h"
#include "trust/remove_entries.h"
#include "ui/icon_image.h"
#include "ui/plain_text.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QtMath>
#include <chrono>

namespace qv::app {
namespace {

// A picture drawn for a screen of `ratio` device pixels to the pixel.
QIcon iconOf(const QImage& picture, qreal ratio) {
    QPixmap pixmap = QPixmap::fromImage(picture);
    pixmap.setDevicePixelRatio(ratio);
    return QIcon(pixmap);
}

} // namespace

PanelController::PanelController(const Services& services, TrustedList& trusted, SnapshotStore& snapshots,
                                 BusyFlag& busy, ui::MainWindow& window, VerdictView& view,
                                 const Timings& timings, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_trusted(trusted)
    , m_busy(busy)
    , m_window(window)
    , m_view(view)
    , m_tcpPoll(new QTimer(this))
    , m_restore(new QTimer(this))
    , m_icons(new IconLoader(services.iconFiles, this))
    , m_connections(services.tcpTable, services.processes, [this] { letEventsRun(); })
    , m_actions(services.processes, services.files, services.flavour, trusted, snapshots, services.launcher,
                services.history, busy,
                PanelActions::Effects{[this](const std::string& text) { m_view.showMessage(text); },
                                      [this] { m_window.hidedialog(); }, [this] { Q_EMIT rescanWanted(); },
                                      [this](const std::string& question) {
                                          return m_services.prompter.question(
                                              &m_window, QStringLiteral("Quorvane"),
                                              ui::shownText(question, ui::LineBreaks::CrLf));
                                      },
                                      [this] { m_restore->start(); }}) {
    m_tcpPoll->setObjectName(QStringLiteral("Timer3"));
    m_tcpPoll->setInterval(timings.tcpPoll);
    m_restore->setObjectName(QStringLiteral("Timer5"));
    m_restore->setInterval(timings.restore);
    m_icons->setObjectName(QStringLiteral("iconLoader"));
    connect(m_icons, &IconLoader::loaded, this, &PanelController::showLoadedIcon);
    connect(m_tcpPoll, &QTimer::timeout, this, &PanelController::pollConnections);
    connect(&m_window, &ui::MainWindow::seenChanged, this, &PanelController::followWindow);
    connect(m_restore, &QTimer::timeout, this, [this] {
        m_restore->stop();
        m_actions.restoreTick();
    });

    connect(&m_window, &ui::MainWindow::processListClicked, this, &PanelController::openPanel);
    connect(&m_window, &ui::MainWindow::trustThisRequested, this, [this] { m_actions.trustThis(m_target); });
    connect(&m_window, &ui::MainWindow::notTrustedRequested, this,
            [this] { m_actions.notTrusted(m_target); });
    connect(&m_window, &ui::MainWindow::unloadThisRequested, this,
            [this] { m_actions.unloadThis(m_target); });
    connect(&m_window, &ui::MainWindow::deleteOrRecoverRequested, this,
            [this] { m_actions.deleteOrRecover(m_target); });
    connect(&m_window, &ui::MainWindow::programsShown, this, &PanelController::showTrustedList);
    connect(&m_window, &ui::MainWindow::removeTheseRequested, this, &PanelController::removeTicked);
}

void PanelController::startPolling() {
    m_polling = true;
    followWindow(m_window.isSeen());
}

void PanelController::followWindow(bool seen) {
    if (!m_polling) {
        return;
    }
    if (!seen) {
        m_tcpPoll->stop();
        return;
    }
    // Nothing showed the list while the window was out of sight, and it may be long out of date. It is
    // rebuilt now, inside the show, with no events let through meanwhile: no click can read the old one.
    {
        const QScopedValueRollback<bool> hold(m_holdEvents, true);
        pollConnections();
    }
    m_tcpPoll->start();
}

void PanelController::openPanel() {
    const auto row = m_window.selectedRow();
    if (!row) {
        return;
    }
    const FourthAction fourthAction = fourthActionFor(row->icon);
    const FourthLink link = fourthLinkFor(fourthAction);
    m_window.setFourthLink(QString::fromLatin1(link.caption), QString::fromLatin1(link.tooltip));
    m_window.setPanelPath(ui::shownText(row->image.path));
    // The actions take the path's bytes, never the label's text.
    m_target = PanelTarget{row->image.path, row->image.fileRoot, row->image.mountNamespace,
                           row->entry,      fourthAction,        row->image.source};
    m_connectionsOf = row->image;
    showConnections(m_connections.connectionsOf(row->image, m_services.flavour));
    if (const auto fields = versionStrings(m_services.desktopEntries, row->image.path)) {
        m_window.setProgramName(ui::shownText(fields->FileDescription));
    } else {
        m_window.setProgramName(ui::shownText(row->image.name));
    }
    m_window.setPanelIcon(programIcon(row->image.path));
    m_window.showdialog();
}

namespace {

// The theme's name for the picture of a program, which the file icons of desktops give executables.
// Looked up like an entry's icon: the file icons' own lookup opens whatever it finds.
const std::string kProgramPicture = "application-x-executable";

} // namespace

QIcon PanelController::programIcon(const std::string& path) {
    m_awaitedIcon = 0;
    if (const auto entry = m_services.desktopEntries.entryFor(path); entry && !entry->icon.empty()) {
        return loadIcon(entry->icon, true);
    }
    return loadIcon(kProgramPicture, false);
}

QIcon PanelController::loadIcon(const std::string& name, bool thenGeneric) {
    // Long enough for an icon on a local disk, so that the panel does not show another one first; short
    // enough that the click still answers at once.
    constexpr std::chrono::milliseconds kIconWait{20};
    const bool generic = name == kProgramPicture;
    const qreal ratio = m_window.devicePixelRatioF();
    if (generic && m_programPicture) {
        return iconOf(*m_programPicture, ratio);
    }
    const int size = m_window.panelIconSize();
    const auto started =
        m_icons->load(name, ui::iconSearch(size, qCeil(ratio)), qCeil(size * ratio), kIconWait);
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
    return thenGeneric ? loadIcon(kProgramPicture, false) : QIcon();
}

void PanelController::showLoadedIcon(quint64 ticket, const QImage& picture) {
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

void PanelController::pollConnections() {
    // The panel's view follows the list, so that it never shows connections that are gone.
    if (!m_connections.tick() || !m_connectionsOf) {
        return;
    }
    std::vector<ProgramConnection> connections =
        m_connections.connectionsOf(*m_connectionsOf, m_services.flavour);
    // Filled again only when its rows changed, so that it keeps its selection and scroll position
    // through rebuilds for other programs' connections.
    if (connections != m_shownConnections) {
        showConnections(std::move(connections));
    }
}

void PanelController::showConnections(std::vector<ProgramConnection> connections) {
    m_shownConnections = std::move(connections);
    m_window.showConnections(m_shownConnections);
}

void PanelController::letEventsRun() {
    constexpr qint64 kEveryMs = 10;
    if (m_holdEvents) {
        return;
    }
    if (!m_sinceEvents.isValid() || m_sinceEvents.elapsed() >= kEveryMs) {
        QCoreApplication::processEvents();
        m_sinceEvents.restart();
    }
}

void PanelController::showTrustedList() {
    m_window.prepareTrustedList();
    const BusyFlag::Hold busy(m_busy);
    // A list that cannot be read shows empty.
    if (const auto list = m_trusted.read()) {
        std::vector<std::string> entries;
        entries.reserve(list->lines.size());
        for (const std::string& line : list->lines) {
            entries.emplace_back(m_services.flavour.trimmed(line));
        }
        m_window.showTrustedEntries(entries);
    }
}

void PanelController::removeTicked() {
    if (const auto note = removeThese(m_trusted, m_services.history, m_window.tickedEntries())) {
        m_view.showMessage(*note);
    }
    showTrustedList();
    Q_EMIT rescanWanted();
}

} // namespace qv::app
