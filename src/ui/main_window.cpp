#include "ui/main_window.h"

#include "panel/detail_panel.h"
#include "ui/form_style.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <array>
#include <string_view>

namespace qv::ui {
namespace {

constexpr Colour kWhite = 0xFFFFFF;
constexpr Colour kStartColour = 0x9FECD1;
constexpr Colour kActionText = 0x014058;

// Places in twips: left, top, width, height.
constexpr QRect kBanner = twips(0, -720, 13335, 1545);
constexpr QRect kTitle = twips(180, 80, 4815, 375);
constexpr QRect kMaker = twips(195, 480, 2775, 255);
constexpr QRect kHelp = twips(5520, 0, 735, 255);
constexpr QRect kRefreshTime = twips(6240, 0, 1455, 255);
constexpr QRect kAbout = twips(7680, 0, 1695, 255);
constexpr QRect kExit = twips(9480, 0, 735, 255);
constexpr QRect kMonitorTab = twips(0, 840, 1095, 495);
constexpr QRect kProgramsTab = twips(0, 1320, 1095, 495);
constexpr QRect kUpdatesTab = twips(0, 1800, 1095, 495);
constexpr QRect kSideBar = twips(0, 2280, 1095, 5415);
constexpr int kProcessListLeft = 1125;
constexpr QRect kProcessList = twips(kProcessListLeft, 810, 4395, 6810);
constexpr QRect kMessageBoxAtStart = twips(11160, 900, 3855, 3615);
constexpr int kMessageBoxTop = 900;
constexpr int kMessageBoxLeft = 4620; // plus the side bar's width
constexpr QRect kStatusBox = twips(5760, 6720, 3855, 615);
constexpr QRect kStatusPicture = twips(5880, 6840, 360, 330);
constexpr QRect kStatus = twips(6360, 6840, 3135, 255);
// Its width is the process list's, whose place it takes on the Programs tab.
constexpr QRect kTrustedList = twips(10440, 840, 4395, 6810);
constexpr QRect kRemoveThese = twips(14880, 840, 1215, 615);
constexpr QRect kUpdatesNotice = twips(10440, 1320, 3615, 1215);
constexpr int kUpdatesNoticeIndent = 200;
constexpr int kRemoveTheseGap = 200;
constexpr QRect kWebLink = twips(8040, 7330, 1575, 255);
constexpr QRect kFooter = twips(5400, 7650, 4215, 375);
constexpr QRect kBottomBar = twips(-10, 7670, 11655, 375);
constexpr int kBottomBarOverhang = 20;
constexpr QRect kIconBox = twips(4470, 840, 240, 240);
constexpr QRect kNameBand = twips(5520, 840, 4575, 375);
constexpr QRect kProgramName = twips(5880, 840, 4095, 375);
constexpr QRect kProgramPath = twips(5640, 1320, 4215, 495);
constexpr QRect kTrustThis = twips(5760, 5760, 1215, 375);
constexpr QRect kNotTrusted = twips(7440, 5760, 1455, 375);
constexpr QRect kUnloadThis = twips(5880, 6240, 1335, 375);
constexpr QRect kDeleteThis = twips(7320, 6240, 1575, 375);
constexpr QRect kConnectionView = twips(5640, 1920, 4335, 3735);
constexpr int kConnectionColumns[] = {500, 600, 1700, 1400};
constexpr QSize kClientArea = twips(0, 0, 9990, 7890).size();

// Rows sort by their text without regard to letter case.
class ProcessItem final : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;

    bool operator<(const QListWidgetItem& other) const override {
        return text().compare(other.text(), Qt::CaseInsensitive) < 0;
    }
};

} // namespace

QString MainWindow::title() {
    return QStringLiteral("Quorvane - Free Realtime Application Monitor");
}

MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent)
    , m_barColour(kStartColour)
    , m_rowIcons{QIcon(pictures::rowIcon(RowIcon::Trusted)), QIcon(pictures::rowIcon(RowIcon::Changed)),
                 QIcon(pictures::rowIcon(RowIcon::Unknown))} {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(title());
    setWindowIcon(pictures::programIcon());
    setFont(formFont(Face::MsSansSerif, 8.25));
    setBackground(this, kWhite);
    resize(kClientArea);

    // Made in stacking order, the lowest first: the banner lies under the captions, the bottom bar
    // under the footer, the updates notice under the trusted list.
    m_banner = label("Image1", kBanner);
    m_banner->setScaledContents(true);
    m_banner->setPixmap(pictures::banner(Verdict::Safe));

    m_bottomBar = label("Label10", kBottomBar);
    m_bottomBar->setFrameStyle(QFrame::Box | QFrame::Plain);
    setBackground(m_bottomBar, kStartColour);
    m_sideBar = label("Label13", kSideBar);
    setBackground(m_sideBar, kStartColour);

    m_monitorTab = link("Label8", kMonitorTab, QStringLiteral("  Monitor"));
    m_programsTab = link("Label11", kProgramsTab, QStringLiteral("  Programs"));
    m_updatesTab = link("Label12", kUpdatesTab, QStringLiteral("  Updates"));
    setBackground(m_monitorTab, kWhite);
    setBackground(m_programsTab, kStartColour);
    setBackground(m_updatesTab, kStartColour);
    for (LinkLabel* tab : {m_monitorTab, m_programsTab, m_updatesTab}) {
        connect(tab, &LinkLabel::hovered, this, [this, tab] { hoverTab(tab); });
    }
    connect(m_monitorTab, &LinkLabel::clicked, this, &MainWindow::clickMonitorTab);
    connect(m_programsTab, &LinkLabel::clicked, this, &MainWindow::clickProgramsTab);
    connect(m_updatesTab, &LinkLabel::clicked, this, &MainWindow::clickUpdatesTab);

    m_title = label("Label1", kTitle, QStringLiteral("Quorvane"));
    m_title->setFont(formFont(Face::FranklinGothicMedium, 15.75));
    QLabel* maker = label("Label5", kMaker, QStringLiteral("the Quorvane developers"));
    maker->setFont(formFont(Face::Arial, 11.25));
    setColour(*maker, QPalette::WindowText, colourOf(0x808080));

    const QFont topFont = formFont(Face::FranklinGothicMedium, 11.25);
    LinkLabel* help = link("Label16", kHelp, QStringLiteral("Help"));
    LinkLabel* refresh = link("Label4", kRefreshTime, QStringLiteral("Refresh Time"));
    refresh->setToolTip(QStringLiteral("Smart detection is enabled"));
    refresh->setEnabled(false);
    LinkLabel* about = link("Label9", kAbout, QStringLiteral("About Quorvane"));
    about->setToolTip(QStringLiteral("About Quorvane"));
    LinkLabel* exit = link("Label3", kExit, QStringLiteral("Exit"));
    for (LinkLabel* top : {help, refresh, about, exit}) {
        top->setFont(topFont);
        setColour(*top, QPalette::WindowText, colourOf(kDarkGrey));
    }
    connect(help, &LinkLabel::clicked, this, &MainWindow::helpRequested);
    connect(refresh, &LinkLabel::clicked, this, [this] { Q_EMIT refreshMenuRequested(QCursor::pos()); });
    connect(about, &LinkLabel::clicked, this, &MainWindow::aboutRequested);
    connect(exit, &LinkLabel::clicked, this, &MainWindow::exitRequested);

    m_processes = new QListWidget(this);
    m_processes->setObjectName(QStringLiteral("lvwProcesses"));
    m_processes->setGeometry(kProcessList);
    m_processes->setViewMode(QListView::ListMode);
    m_processes->setIconSize(QSize(19, 18));
    m_processes->setUniformItemSizes(true);
    m_processes->setAccessibleName(QStringLiteral("Running programs"));
    m_processes->viewport()->installEventFilter(this);
    connect(m_processes, &QListWidget::itemActivated, this, &MainWindow::processListClicked);

    m_updatesNotice = label("Label15", kUpdatesNotice,
                            QStringLiteral("This is an alpha release of Quorvane. The Update feature will be "
                                           "available in the full version of the program."));
    m_updatesNotice->setFont(formFont(Face::Arial, 9.75));
    m_updatesNotice->setWordWrap(true);
    m_updatesNotice->hide();

    m_trustedList = new QListView(this);
    m_trustedEntries = new TrustedListModel(m_trustedList);
    m_trustedList->setModel(m_trustedEntries);
    m_trustedList->setItemDelegate(new TrustedListDelegate(*m_trustedEntries, m_trustedList));
    // Single lines in one font: the delegate's one size for all spares the view measuring each row.
    m_trustedList->setUniformItemSizes(true);
    m_trustedList->setObjectName(QStringLiteral("List2"));
    m_trustedList->setGeometry(kTrustedList);
    m_trustedList->setAccessibleName(QStringLiteral("Trusted programs"));
    setColour(*m_trustedList, QPalette::Text, colourOf(kDarkGrey));
    m_trustedList->hide();
    m_removeThese = link("Label14", kRemoveThese, QStringLiteral("Remove these"));
    m_removeThese->setToolTip(QStringLiteral("Remove these programs from your trusted list"));
    m_removeThese->setFont(formFont(Face::Arial, 11.25, true));
    m_removeThese->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_removeThese->setWordWrap(true); // two lines in its place
    setColour(*m_removeThese, QPalette::WindowText, colourOf(kActionText));
    m_removeThese->hide();
    connect(m_removeThese, &LinkLabel::clicked, this, &MainWindow::removeTheseRequested);

    m_messageBox = new QPlainTextEdit(this);
    m_messageBox->setObjectName(QStringLiteral("Text1"));
    m_messageBox->setGeometry(kMessageBoxAtStart);
    m_messageBox->setReadOnly(true);
    m_messageBox->setFrameStyle(QFrame::NoFrame);
    m_messageBox->setFont(formFont(Face::Arial, 8.25));
    m_messageBox->viewport()->setCursor(Qt::ArrowCursor);
    m_messageBox->viewport()->installEventFilter(this);
    m_messageBox->setAccessibleName(QStringLiteral("Messages"));
    setColour(*m_messageBox, QPalette::Base, colourOf(kWhite));

    auto* statusBox = new QFrame(this);
    statusBox->setObjectName(QStringLiteral("Shape2"));
    statusBox->setGeometry(kStatusBox);
    statusBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    setColour(*statusBox, QPalette::WindowText, colourOf(0xE0E0E0));
    m_statusPicture = label("simg", kStatusPicture);
    m_statusPicture->setPixmap(pictures::statusPicture(StatusPicture::Tick));
    m_status = label("ssta", kStatus, QStringLiteral("Initializing ..."));
    m_status->setFont(formFont(Face::Arial, 9.75, true));

    m_webLink = link("Label6", kWebLink, {});
    m_webLink->setFont(formFont(Face::MsSansSerif, 8.25, true));
    m_webLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(m_webLink, &LinkLabel::clicked, this, &MainWindow::webLinkRequested);

    m_footer = label("Label2", kFooter, QStringLiteral("Quorvane Application Monitor"));
    m_footer->setFont(formFont(Face::Arial, 9));
    m_footer->setAlignment(Qt::AlignRight | Qt::AlignTop);
    setColour(*m_footer, QPalette::WindowText, Qt::black);

    // The detail panel, hidden until a process row is clicked.
    m_nameBand = label("Shape1", kNameBand);
    m_nameBand->setFrameStyle(QFrame::Box | QFrame::Plain);
    setColour(*m_nameBand, QPalette::WindowText, Qt::white);
    setBackground(m_nameBand, kWhite);
    m_iconBox = label("pixSmall", kIconBox);
    setBackground(m_iconBox, kWhite);
    // The object names stay as the tests find them: capPath shows the name, capVal the path.
    m_nameCaption = label("capPath", kProgramName, QStringLiteral("Program Name"));
    m_programPath = label("capVal", kProgramPath);
    for (QLabel* caption : {m_nameCaption, m_programPath}) {
        caption->setFont(formFont(Face::Arial, 11.25));
        setBackground(caption, kWhite);
    }
    m_programPath->setWordWrap(true);
    const struct {
        const char* name;
        QRect place;
        const char* caption;
        const char* tip;
    } actions[] = {
        {"capOk", kTrustThis, "Trust This", "Add this application to the trusted list"},
        {"capNo", kNotTrusted, "Not Trusted", "Mark this application as not trusted"},
        {"capUn", kUnloadThis, "Unload This", "Try to stop the application from Running"},
        {"capDel", kDeleteThis, fourthLinkFor(FourthAction::Delete).caption,
         fourthLinkFor(FourthAction::Delete).tooltip},
    };
    m_panel = {m_nameBand, m_iconBox, m_nameCaption, m_programPath};
    const std::pair<const char*, void (MainWindow::*)()> requests[] = {
        {"capOk", &MainWindow::trustThisRequested},
        {"capNo", &MainWindow::notTrustedRequested},
        {"capUn", &MainWindow::unloadThisRequested},
        {"capDel", &MainWindow::deleteOrRecoverRequested}};
    for (const auto& action : actions) {
        LinkLabel* actionLink = link(action.name, action.place, QString::fromLatin1(action.caption));
        for (const auto& [name, request] : requests) {
            if (std::string_view(name) == action.name) {
                connect(actionLink, &LinkLabel::clicked, this, request);
            }
        }
        actionLink->setToolTip(QString::fromLatin1(action.tip));
        actionLink->setFont(formFont(Face::Arial, 11.25, true));
        actionLink->setAlignment(Qt::AlignRight | Qt::AlignTop);
        setColour(*actionLink, QPalette::WindowText, colourOf(kActionText));
        m_panel.push_back(actionLink);
        m_fourthLink = actionLink; // the last one
    }
    m_connections = new QTreeWidget(this);
    m_connections->setObjectName(QStringLiteral("ListView1"));
    m_connections->setGeometry(kConnectionView);
    m_connections->setColumnCount(4);
    m_connections->setHeaderHidden(true);
    m_connections->setRootIsDecorated(false);
    m_connections->setAccessibleName(QStringLiteral("Connections"));
    // An IPv6 remote end is often wider than its column: cut in the middle, its port stays in sight,
    // and the row's tip shows it whole.
    m_connections->setTextElideMode(Qt::ElideMiddle);
    for (int column = 0; column < 4; ++column) {
        m_connections->setColumnWidth(column, pixels(kConnectionColumns[column]));
    }
    m_panel.push_back(m_connections);
    for (QWidget* part : m_panel) {
        part->hide();
    }

    followScreenWidth();
}

QLabel* MainWindow::label(const char* name, const QRect& place, const QString& text) {
    auto* created = new QLabel(text, this);
    created->setObjectName(QString::fromLatin1(name));
    created->setTextFormat(Qt::PlainText);
    created->setGeometry(place);
    return created;
}

LinkLabel* MainWindow::link(const char* name, const QRect& place, const QString& text) {
    auto* created = new LinkLabel(text, this);
    created->setObjectName(QString::fromLatin1(name));
    created->setGeometry(place);
    return created;
}

void MainWindow::setBackground(QWidget* widget, Colour colour) {
    setColour(*widget, QPalette::Window, colourOf(colour));
    widget->setAutoFillBackground(true);
}

std::array<std::pair<LinkLabel*, int*>, 3> MainWindow::tabs() {
    return {{{m_monitorTab, &m_tabMonitor}, {m_programsTab, &m_tabPrograms}, {m_updatesTab, &m_tabUpdates}}};
}

void MainWindow::selectTab(LinkLabel* selected) {
    for (const auto& [tab, flag] : tabs()) {
        setBackground(tab, tab == selected ? kWhite : m_barColour);
        *flag = tab == selected ? 1 : 0;
    }
}

void MainWindow::clickMonitorTab() {
    selectTab(m_monitorTab);
    supershow();
    hidedialog();
}

void MainWindow::clickProgramsTab() {
    selectTab(m_programsTab);
    hidedialog();
    superhide();
    Q_EMIT programsShown();
}

void MainWindow::clickUpdatesTab() {
    selectTab(m_updatesTab);
    hidedialog();
    supershow();
    superhide();
    updateshow();
}

void MainWindow::hoverTab(LinkLabel* hovered) {
    for (const auto& [tab, flag] : tabs()) {
        if (*flag == 0) {
            setBackground(tab, tab == hovered ? hover(m_barColour) : m_barColour);
        }
    }
}

void MainWindow::refrl() {
    hoverTab(nullptr);
    setBackground(m_sideBar, m_barColour);
}

void MainWindow::supershow() {
    m_processes->show();
    m_messageBox->show();
    m_trustedList->hide();
    m_removeThese->hide();
    m_updatesNotice->hide();
}

void MainWindow::superhide() {
    m_messageBox->hide();
    m_processes->hide();
}

void MainWindow::updateshow() {
    m_updatesNotice->move(pixels(kProcessListLeft + kUpdatesNoticeIndent), m_updatesNotice->y());
    m_updatesNotice->show();
}

void MainWindow::hidedialog() {
    m_messageBox->move(pixels(kMessageBoxLeft) + m_sideBar->width(), pixels(kMessageBoxTop));
    m_messageBox->show();
    for (QWidget* part : m_panel) {
        part->hide();
    }
}

void MainWindow::showdialog() {
    m_messageBox->hide();
    // In the order the panel's parts come up: icon, name, path, the four links, the band, the view.
    std::vector<QWidget*> parts = m_panel;
    std::rotate(parts.begin(), parts.begin() + 1, parts.end() - 1);
    for (QWidget* part : parts) {
        part->show();
    }
}

std::optional<ClickedRow> MainWindow::selectedRow() const {
    const QList<QListWidgetItem*> selected = m_processes->selectedItems();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    const QListWidgetItem* item = selected.front();
    ClickedRow row;
    row.key = item->data(RowKeyRole).toString();
    row.image.name = item->data(RowNameRole).toByteArray().toStdString();
    row.image.path = item->data(RowPathRole).toByteArray().toStdString();
    row.image.fileRoot = item->data(RowFileRootRole).toByteArray().toStdString();
    row.image.mountNamespace = item->data(RowNamespaceRole).toByteArray().toStdString();
    row.entry = item->data(RowEntryRole).toByteArray().toStdString();
    row.icon = static_cast<RowIcon>(item->data(RowIconRole).toInt());
    row.image.source = static_cast<ImageSource>(item->data(RowSourceRole).toInt());
    return row;
}

void MainWindow::setFourthLink(const QString& caption, const QString& tooltip) {
    m_fourthLink->setCaption(caption);
    m_fourthLink->setToolTip(plainTip(tooltip));
}

void MainWindow::setPanelPath(const QString& path) {
    m_programPath->setText(path);
    // The label holds two lines of a long path; the tip holds all of it.
    m_programPath->setToolTip(plainTip(path));
}

void MainWindow::setProgramName(const QString& name) {
    m_nameCaption->setText(name);
}

void MainWindow::setPanelIcon(const QIcon& icon) {
    m_iconBox->clear();
    if (!icon.isNull()) {
        m_iconBox->setPixmap(icon.pixmap(m_iconBox->size()));
    }
}

int MainWindow::panelIconSize() const {
    return std::min(m_iconBox->width(), m_iconBox->height());
}

void MainWindow::showLook(const VerdictLook& look) {
    m_barColour = verdictColour(look.banner);
    setBackground(m_bottomBar, m_barColour);
    m_banner->setPixmap(pictures::banner(look.banner));
    m_title->setText(QString::fromLatin1(look.title));
    m_status->setText(QString::fromLatin1(look.status));
    m_statusPicture->setPixmap(pictures::statusPicture(look.picture));
    refrl();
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
    const QString shortName = url.isLocalFile() ? url.fileName() : url.host() + url.path();
    m_webLink->setCaption(m_webLink->fontMetrics().elidedText(shortName.isEmpty() ? address : shortName,
                                                              Qt::ElideMiddle, m_webLink->width()));
    m_webLink->setToolTip(plainTip(address));
    m_webLink->setAccessibleName(address);
}

void MainWindow::showRows(const std::vector<ProcessRow>& rows) {
    // The selected row and the scroll position outlive the rebuild, so that a rescan between the
    // press and the release of a click does not lose it.
    const QList<QListWidgetItem*> selected = m_processes->selectedItems();
    const QVariant selectedKey = selected.isEmpty() ? QVariant() : selected.front()->data(RowKeyRole);
    const int scrolled = m_processes->verticalScrollBar()->value();
    m_processes->setUpdatesEnabled(false);
    m_processes->clear();
    for (const ProcessRow& row : rows) {
        auto* item = new ProcessItem(rowIcon(row.icon), shownText(row.image.name));
        item->setData(RowKeyRole, QString::fromStdString(row.key()));
        item->setData(RowNameRole, QByteArray::fromStdString(row.image.name));
        item->setData(RowIdRole, row.id);
        item->setData(RowPathRole, QByteArray::fromStdString(row.image.path));
        item->setData(RowIconRole, static_cast<int>(row.icon));
        item->setData(RowFileRootRole, QByteArray::fromStdString(row.image.fileRoot));
        item->setData(RowNamespaceRole, QByteArray::fromStdString(row.image.mountNamespace));
        item->setData(RowEntryRole, QByteArray::fromStdString(row.entry));
        item->setData(RowSourceRole, static_cast<int>(row.image.source));
        QString tip = shownText(row.image.path);
        if (const std::string_view note = hiddenFileNote(row.image.source); !note.empty()) {
            tip += QStringLiteral("\n\n") +
                   QString::fromLatin1(note.data(), static_cast<qsizetype>(note.size()));
        }
        item->setToolTip(plainTip(tip));
        m_processes->addItem(item);
    }
    m_processes->sortItems(Qt::AscendingOrder);
    for (int i = 0; selectedKey.isValid() && i < m_processes->count(); ++i) {
        if (m_processes->item(i)->data(RowKeyRole) == selectedKey) {
            m_processes->setCurrentItem(m_processes->item(i));
            break;
        }
    }
    // The scroll range follows the new rows only once they are laid out.
    m_processes->doItemsLayout();
    m_processes->verticalScrollBar()->setValue(scrolled);
    m_processes->setUpdatesEnabled(true);
}

const QIcon& MainWindow::rowIcon(RowIcon kind) const {
    switch (kind) {
    case RowIcon::Changed:
        return m_rowIcons[1];
    case RowIcon::Unknown:
        return m_rowIcons[2];
    case RowIcon::Trusted:
        break;
    }
    return m_rowIcons[0];
}

void MainWindow::showConnections(const std::vector<ProgramConnection>& connections) {
    m_connections->clear();
    for (const ProgramConnection& connection : connections) {
        auto* item = new QTreeWidgetItem(m_connections);
        item->setText(0, shownText(connection.protocol));
        item->setText(1, shownText(connection.localPort));
        item->setText(2, shownText(connection.remoteEnd));
        item->setToolTip(2, plainTip(shownText(connection.remoteEnd)));
        item->setText(3, shownText(connection.stateName));
    }
}

void MainWindow::prepareTrustedList() {
    m_trustedList->move(m_processes->x(), m_trustedList->y());
    m_removeThese->move(m_trustedList->x() + m_trustedList->width() + pixels(kRemoveTheseGap),
                        m_trustedList->y());
    m_removeThese->show();
    m_trustedList->show();
    m_trustedEntries->clear();
}

void MainWindow::showTrustedEntries(const std::vector<std::string>& entries) {
    m_trustedEntries->setEntries(entries);
}

void MainWindow::addTrustedEntry(const std::string& entry) {
    m_trustedEntries->append(entry);
}

std::vector<std::string> MainWindow::tickedEntries() const {
    return m_trustedEntries->tickedEntries();
}

void MainWindow::adjustLayout() {
    m_iconBox->move(m_iconBox->x() + m_sideBar->width(), m_iconBox->y());
    m_trustedList->setFont(formFont(Face::Arial, 11));
    m_trustedList->resize(m_trustedList->width(), m_processes->height());
    m_tabMonitor = 1;
}

void MainWindow::styleMessageBox() {
    QFont font = m_messageBox->font();
    font.setPixelSize(formFont(Face::Arial, 10).pixelSize());
    m_messageBox->setFont(font);
    setColour(*m_messageBox, QPalette::Text, colourOf(kDarkGrey));
}

void MainWindow::blendMessageBox() {
    setColour(*m_messageBox, QPalette::Base, palette().color(QPalette::Window));
}

void MainWindow::showMainWindow() {
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (const QScreen* screen = this->screen()) {
            setGeometry(
                QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
        }
    }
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
    if (seen != m_seen) {
        m_seen = seen;
        Q_EMIT seenChanged(seen);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_sessionEnding) {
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
    m_bottomBar->resize(pixels(width * kTwipsPerPixel + kBottomBarOverhang), m_bottomBar->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_messageBox->viewport() && event->type() == QEvent::MouseButtonRelease) {
        m_processes->setFocus(Qt::MouseFocusReason);
    }
    // The list's click, wherever it lands: the panel then shows the selected row.
    if (watched == m_processes->viewport() && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT processListClicked();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qv::ui
