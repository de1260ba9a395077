/*
 * Builds the monitor's main window and passes the controller's requests on to its parts. The
 * constructor makes each control from the form's role table in stacking order and relays the child
 * widgets' signals as the window's own. The setters then hand verdicts, messages, rows and entries
 * to the tab bar, process list, detail panel and Programs page. showPanes chooses which panes are
 * visible, and showLook repaints the banner, the bars, the captions and the status picture for a
 * verdict. m_seen records whether the window can be seen, and closing only hides the window unless
 * setSessionEnding was set first.
 */
#include "ui/main_window.h"

#include "ui/form_style.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"
#include "ui/window_part.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QUrl>

namespace qv::ui {

using namespace main_form;

QString MainWindow::title() {
    return textOf(MainRole::Window);
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent) {
    dress(this, MainRole::Window);
    setWindowTitle(title());
    setWindowIcon(pictures::programIcon());
    setBackground(this, kWhite);
    resize(kClientArea);

    // Made in stacking order, the lowest first: the banner lies under the captions, the bottom bar
    // under the footer, the updates notice under the trusted list, the detail panel over all.
    m_banner = label(MainRole::Banner);
    // The pixmap stretches to the label's width, which followScreenWidth sets to the screen's
    // width.
    m_banner->setScaledContents(true);
    m_banner->setPixmap(pictures::banner(Verdict::Safe));

    m_bottomBar = label(MainRole::BottomBar);
    m_bottomBar->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(m_bottomBar, kStartColour);

    m_tabs = new TabBar(this);
    connect(m_tabs, &TabBar::clicked, this, &MainWindow::tabClicked);

    m_title = label(MainRole::Title);
    QLabel* maker = label(MainRole::Maker);
    setTextColour(maker, kMakerText);

    LinkLabel* help = link(MainRole::Help);
    LinkLabel* refresh = link(MainRole::RefreshTime);
    refresh->setEnabled(false);
    LinkLabel* about = link(MainRole::About);
    LinkLabel* exit = link(MainRole::Exit);
    for (LinkLabel* top : {help, refresh, about, exit}) {
        setTextColour(top, kDarkGrey);
    }
    connect(help, &LinkLabel::clicked, this, &MainWindow::helpRequested);
    // The cursor's position is read when the signal is emitted, so the menu can open where the
    // click happened.
    connect(refresh, &LinkLabel::clicked, this, [this] { Q_EMIT refreshMenuRequested(QCursor::pos()); });
    connect(about, &LinkLabel::clicked, this, &MainWindow::aboutRequested);
    connect(exit, &LinkLabel::clicked, this, &MainWindow::exitRequested);

    m_processes = new ProcessList(this);
    connect(m_processes, &ProcessList::chosen, this, &MainWindow::processListClicked);

    m_updatesNotice = label(MainRole::UpdatesNotice);
    m_updatesNotice->setWordWrap(true);
    m_updatesNotice->hide();

    m_programs = new ProgramsPage(this);
    connect(m_programs, &ProgramsPage::removeTheseRequested, this, &MainWindow::removeTheseRequested);

    m_messageBox = new QPlainTextEdit(this);
    dressAndPlace(m_messageBox, MainRole::MessageBox);
    m_messageBox->setReadOnly(true);
    m_messageBox->setFrameStyle(QFrame::NoFrame);
    // The viewport is where mouse events arrive, so the arrow cursor and the event filter go on it
    // rather than on the edit itself; eventFilter uses this to move focus away after a click.
    m_messageBox->viewport()->setCursor(Qt::ArrowCursor);
    m_messageBox->viewport()->installEventFilter(this);
    setColour(*m_messageBox, QPalette::Base, colourOf(kWhite));

    auto* statusBox = new QFrame(this);
    dressAndPlace(statusBox, MainRole::StatusBox);
    statusBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    setTextColour(statusBox, kStatusFrame);
    m_statusPicture = label(MainRole::StatusPicture);
    m_statusPicture->setPixmap(pictures::statusPicture(StatusPicture::Tick));
    m_status = label(MainRole::Status);

    m_webLink = link(MainRole::WebLink);
    m_webLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_webLink, &LinkLabel::clicked, this, &MainWindow::webLinkRequested);

    m_footer = label(MainRole::Footer);
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setColour(*m_footer, QPalette::WindowText, Qt::black);

    // The detail panel, hidden until a process row is clicked.
    m_panel = new DetailPanel(this);
    connect(m_panel, &DetailPanel::trustThisRequested, this, &MainWindow::trustThisRequested);
    connect(m_panel, &DetailPanel::notTrustedRequested, this, &MainWindow::notTrustedRequested);
    connect(m_panel, &DetailPanel::unloadThisRequested, this, &MainWindow::unloadThisRequested);
    connect(m_panel, &DetailPanel::deleteOrRecoverRequested, this, &MainWindow::deleteOrRecoverRequested);

    // This runs last because it resizes m_banner and m_bottomBar. If the window has no screen yet,
    // nothing changes until the next resizeEvent.
    followScreenWidth();
}

QLabel* MainWindow::label(MainRole role) {
    return formLabel(this, role);
}

LinkLabel* MainWindow::link(MainRole role) {
    return formLink(this, role);
}

void MainWindow::clickMonitorTab() {
    Q_EMIT tabClicked(TabBar::Tab::Monitor);
}

void MainWindow::clickProgramsTab() {
    Q_EMIT tabClicked(TabBar::Tab::Programs);
}

void MainWindow::clickUpdatesTab() {
    Q_EMIT tabClicked(TabBar::Tab::Updates);
}

void MainWindow::selectTab(app::Tab tab) {
    m_tabs->select(tab);
}

void MainWindow::hoverTab(LinkLabel* hovered) {
    m_tabs->hover(hovered);
}

void MainWindow::refrl() {
    // Setting the tab bar's own current colour again reapplies it, so the unselected tabs and the
    // side bar are repainted in the bar colour.
    m_tabs->setColour(m_tabs->colour());
}

void MainWindow::showPanes(const app::Panes& panes) {
    m_processes->setVisible(panes.processList);
    if (panes.messageBox) {
        // The x position follows the side bar's width on each call while the top stays fixed, so
        // the box returns to its place after another pane has covered it.
        m_messageBox->move(pixels(kMessageBoxLeft) + m_tabs->sideBarWidth(), pixels(kMessageBoxTop));
        m_messageBox->show();
    } else {
        m_messageBox->hide();
    }
    if (panes.detailPanel) {
        m_panel->open();
    } else {
        m_panel->dismiss();
    }
    if (panes.programsPage) {
        // The Programs page opens at the process list's x, so it takes that list's place.
        m_programs->open(m_processes->x());
    } else {
        m_programs->dismiss();
    }
    if (panes.updatesNotice) {
        // Only x is set, to the process list's left edge plus the indent; the notice keeps the y
        // position from the form.
        m_updatesNotice->move(pixels(kProcessListLeft + kUpdatesNoticeIndent), m_updatesNotice->y());
        m_updatesNotice->show();
    } else {
        m_updatesNotice->hide();
    }
}

void MainWindow::setFourthLink(const QString& caption, const QString& tooltip) {
    m_panel->setFourthLink(caption, tooltip);
}

void MainWindow::setPanelPath(const QString& path) {
    m_panel->setPath(path);
}

void MainWindow::setProgramName(const QString& name) {
    m_panel->setProgramName(name);
}

void MainWindow::setPanelIcon(const QIcon& icon) {
    m_panel->setIcon(icon);
}

int MainWindow::panelIconSize() const {
    return m_panel->iconSize();
}

void MainWindow::showLook(const VerdictLook& look) {
    // One colour is used for both the bottom bar and the tabs, and barColour later reads it back
    // from the tab bar.
    const Colour colour = verdictColour(look.banner);
    setBackground(m_bottomBar, colour);
    m_banner->setPixmap(pictures::banner(look.banner));
    // The look's title and status are byte strings, read as Latin-1.
    m_title->setText(QString::fromLatin1(look.title));
    m_status->setText(QString::fromLatin1(look.status));
    m_statusPicture->setPixmap(pictures::statusPicture(look.picture));
    m_tabs->setColour(colour);
}

void MainWindow::setMessage(const QString& text) {
    m_messageBox->setPlainText(text);
}

QString MainWindow::message() const {
    return m_messageBox->toPlainText();
}

void MainWindow::time1() {
    m_footer->setText(QStringLiteral("Quorvane Application Monitor  "));
}

void MainWindow::setWebAddress(const QString& address) {
    // The place holds a short name: a web page's host and path, a file's name. The whole address is
    // the tooltip.
    const QUrl url(address);
    // For a file URL the caption is the file's name; otherwise it is host plus path, so the
    // scheme, query and fragment are dropped. If the result is empty, the whole address is shown
    // instead.
    const QString shortName = url.isLocalFile() ? url.fileName() : url.host() + url.path();
    // The caption is elided in the middle to fit the link's width at the time of the call, so it
    // does not refit if the link is resized later.
    m_webLink->setCaption(m_webLink->fontMetrics().elidedText(shortName.isEmpty() ? address : shortName,
                                                              Qt::ElideMiddle, m_webLink->width()));
    m_webLink->setToolTip(plainTip(address));
    m_webLink->setAccessibleName(address);
}

void MainWindow::showRows(const std::vector<ProcessRow>& rows) {
    m_processes->showRows(rows);
}

void MainWindow::showConnections(const std::vector<ProgramConnection>& connections) {
    m_panel->showConnections(connections);
}

void MainWindow::prepareTrustedList() {
    // This makes the same open call that showPanes makes for the Programs page.
    m_programs->open(m_processes->x());
}

void MainWindow::showTrustedEntries(const std::vector<std::string>& entries) {
    m_programs->showEntries(entries);
}

void MainWindow::addTrustedEntry(const std::string& entry) {
    m_programs->addEntry(entry);
}

std::vector<std::string> MainWindow::tickedEntries() const {
    return m_programs->tickedEntries();
}

void MainWindow::adjustLayout() {
    m_panel->shiftIcon(m_tabs->sideBarWidth());
    m_programs->adjust(m_processes->height());
    m_tabs->flagSelected(TabBar::Tab::Monitor);
}

void MainWindow::styleMessageBox() {
    QFont font = m_messageBox->font();
    // Only the pixel size is taken from kMessageFont; the box keeps its current font family.
    font.setPixelSize(formFont(kMessageFont).pixelSize());
    m_messageBox->setFont(font);
    setColour(*m_messageBox, QPalette::Text, colourOf(kDarkGrey));
}

void MainWindow::blendMessageBox() {
    // The base colour becomes the window's background, so the box no longer shows its white field.
    setColour(*m_messageBox, QPalette::Base, palette().color(QPalette::Window));
}

void MainWindow::showMainWindow() {
    // The window is centred only on the first show, so later shows leave it wherever the user
    // moved it.
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (const QScreen* screen = this->screen()) {
            setGeometry(
                QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
        }
    }
    // A minimised window has to be restored before raise and activateWindow can bring it forward.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Minimising and restoring send a hide and a show event too. A window shown minimised cannot be
    // seen or clicked.
    setSeen(!isMinimized());
}

void MainWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setSeen(false);
}

void MainWindow::setSeen(bool seen) {
    // seenChanged is emitted only on a real change. For example, a hide event after minimising,
    // when the show event already cleared m_seen, emits nothing.
    if (seen != m_seen) {
        m_seen = seen;
        Q_EMIT seenChanged(seen);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_sessionEnding) {
        // While the session is ending, the close is accepted so the window really closes.
        event->accept();
        return;
    }
    // Closing only hides the window: the monitor runs on in the tray.
    event->ignore();
    hide();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followScreenWidth();
}

void MainWindow::followScreenWidth() {
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    const int width = screen->geometry().width();
    m_banner->resize(width, m_banner->height());
    m_banner->setScaledContents(true);
    // The screen's pixel width is converted to twips and the overhang is added before converting
    // back. With the bar's form left edge of -10 twips, the bar reaches past both screen edges.
    m_bottomBar->resize(pixels(width * kTwipsPerPixel + kBottomBarOverhang), m_bottomBar->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_messageBox->viewport() && event->type() == QEvent::MouseButtonRelease) {
        // Focus goes back to the process list after a click in the read-only message box, so the
        // keyboard keeps moving through the rows. The event is still passed to the base class and
        // is not consumed.
        m_processes->setFocus(Qt::MouseFocusReason);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv::ui
