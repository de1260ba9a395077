/*
 * Answers the user's actions in the main window's detail panel and Programs tab, and keeps the
 * panel's connection list current. A click on a process row sets the target that the panel's
 * actions act on and the program whose connections are polled. From startPolling on, the TcpPoll
 * timer refreshes those connections while the window is seen. PanelActions reports back through
 * the effects given to it: a message to the verdict presenter, the panel closed, a rescan wanted,
 * a question in a box owned by the main window, and the Restore timer started. m_panes holds which
 * panes show, and each change is shown whole.
 */
#include "app/panel_presenter.h"

#include "app/timer_roles.h"
#include "base/display_text.h"
#include "panel/detail_panel.h"
#include "trust/remove_entries.h"

namespace qv::app {

PanelPresenter::PanelPresenter(const Services& services, const FrontEnd& frontEnd, TrustedList& trusted,
                               SnapshotStore& snapshots, BusyFlag& busy, MainView& window,
                               VerdictPresenter& verdicts, const Timings& timings,
                               std::function<void()> rescanWanted)
    : m_services(services)
    , m_frontEnd(frontEnd)
    , m_trusted(trusted)
    , m_busy(busy)
    , m_window(window)
    , m_verdicts(verdicts)
    , m_rescanWanted(std::move(rescanWanted))
    , m_tcpPoll(frontEnd.timers.make(timerName(TimerRole::TcpPoll), {timings.tcpPoll},
                                     [this] { pollConnections(); }))
    , m_restore(frontEnd.timers.make(timerName(TimerRole::Restore), {timings.restore},
                                     [this] {
                                         // Stopped before restoreTick, so each start gives one
                                         // tick; the effects' last callback starts it again
                                         // whenever PanelActions asks.
                                         m_restore->stop();
                                         m_actions.restoreTick();
                                     }))
    , m_connections(services.tcpTable, services.processes, [this] { letEventsRun(); })
    , m_actions(services.processes, services.files, services.flavour, trusted, snapshots, services.launcher,
                services.history, busy,
                PanelActions::Effects{[this](const std::string& text) { m_verdicts.showMessage(text); },
                                      [this] { closePanel(); }, [this] { m_rescanWanted(); },
                                      [this](const std::string& question) {
                                          return m_frontEnd.prompter.question(
                                              BoxOwner::MainWindow, "Quorvane", displayLines(question));
                                      },
                                      [this] { m_restore->start(); }}) {}

void PanelPresenter::startPolling() {
    // Until this call, m_polling is false, so a window shown during start-up starts no poll
    // through followWindow.
    m_polling = true;
    followWindow(m_window.isSeen());
}

void PanelPresenter::followWindow(bool seen) {
    if (!m_polling) {
        return;
    }
    if (!seen) {
        m_tcpPoll->stop();
        return;
    }
    // Nothing showed the list while the window was out of sight, and it may be long out of date. It is
    // rebuilt now, inside the show, with no events let through meanwhile: no click can read the old one.
    m_holdEvents = true;
    pollConnections();
    // Cleared before the timer starts, so polls from the timer let events run again.
    m_holdEvents = false;
    m_tcpPoll->start();
}

void PanelPresenter::openPanel() {
    const auto row = m_window.selectedRow();
    if (!row) {
        return;
    }
    const FourthAction fourthAction = fourthActionFor(row->icon);
    const FourthLink link = fourthLinkFor(fourthAction);
    // The actions take the path's bytes, never the label's text.
    m_target = PanelTarget{row->image.path, row->image.fileRoot, row->image.mountNamespace,
                           row->entry,      fourthAction,        row->image.source};
    // The whole image is kept so that later polls ask for the same program; before the first click
    // it is empty and polls only tick.
    m_connectionsOf = row->image;
    showConnections(m_connections.connectionsOf(row->image, m_services.flavour));

    PanelContent content;
    content.path = displayText(row->image.path);
    const auto fields = versionStrings(m_services.desktopEntries, row->image.path);
    // The desktop entry's FileDescription when version strings are found for the path, else the
    // process image's name.
    content.programName = displayText(fields ? fields->FileDescription : row->image.name);
    content.fourthLink = link.caption;
    content.fourthTip = link.tooltip;
    if (const auto entry = m_services.desktopEntries.entryFor(row->image.path)) {
        content.icon.entryIcon = entry->icon;
    }
    m_window.fillPanel(content);
    // The panes live in m_panes and are shown whole, so closePanel and tabClicked start from the
    // same state.
    m_panes = withPanel(m_panes, true);
    m_window.showPanes(m_panes);
}

void PanelPresenter::closePanel() {
    m_panes = withPanel(m_panes, false);
    m_window.showPanes(m_panes);
}

void PanelPresenter::tabClicked(Tab tab) {
    m_window.selectTab(tab);
    // The new panes come from the tab and the current panes; the Programs tab also refills its
    // list on each click.
    m_panes = panesFor(tab, m_panes);
    m_window.showPanes(m_panes);
    if (tab == Tab::Programs) {
        showTrustedList();
    }
}

void PanelPresenter::pollConnections() {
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

void PanelPresenter::showConnections(std::vector<ProgramConnection> connections) {
    m_shownConnections = std::move(connections);
    m_window.showConnections(m_shownConnections);
}

void PanelPresenter::letEventsRun() {
    constexpr std::chrono::milliseconds kEvery{10};
    if (m_holdEvents) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The first call always runs events, as m_eventsRan is empty. With kEvery at 10 ms and a call
    // every 3 ms, events run at 0, 12, 24 ms and so on: about every fourth call.
    if (!m_eventsRan || now - *m_eventsRan >= kEvery) {
        m_frontEnd.dispatcher.letEventsRun();
        m_eventsRan = now;
    }
}

void PanelPresenter::showTrustedList() {
    m_window.prepareTrustedList();
    // Busy for the read and the fill of the list.
    const BusyFlag::Hold busy(m_busy);
    // A list that cannot be read shows empty.
    if (const auto list = m_trusted.read()) {
        std::vector<std::string> entries;
        entries.reserve(list->lines.size());
        for (const std::string& line : list->lines) {
            // Entries are shown trimmed by the path flavour.
            entries.emplace_back(m_services.flavour.trimmed(line));
        }
        m_window.showTrustedEntries(entries);
    }
}

void PanelPresenter::removeTicked() {
    // The note, when there is one, is shown; the list is refilled and a rescan asked for either
    // way.
    if (const auto note = removeThese(m_trusted, m_services.history, m_window.tickedEntries())) {
        m_verdicts.showMessage(*note);
    }
    showTrustedList();
    m_rescanWanted();
}

} // namespace qv::app
