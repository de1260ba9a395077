#include "ui/detail_panel.h"

#include "panel/detail_panel.h"
#include "ui/link_label.h"
#include "ui/plain_text.h"

#include <QLabel>
#include <algorithm>

namespace qv::ui {

DetailPanel::DetailPanel(QWidget* window)
    : WindowPart(window) {
    QLabel* nameBand = label(MainRole::NameBand);
    nameBand->setFrameStyle(QFrame::Box | QFrame::Plain);
    setTextColour(nameBand, main_form::kWhite);
    setBackground(nameBand, main_form::kWhite);
    m_iconBox = label(MainRole::IconBox);
    setBackground(m_iconBox, main_form::kWhite);
    m_nameCaption = label(MainRole::ProgramName);
    m_programPath = label(MainRole::ProgramPath);
    for (QLabel* caption : {m_nameCaption, m_programPath}) {
        setBackground(caption, main_form::kWhite);
    }
    m_programPath->setWordWrap(true);
    m_parts = {nameBand, m_iconBox, m_nameCaption, m_programPath};

    const std::pair<MainRole, void (DetailPanel::*)()> actions[] = {
        {MainRole::TrustThis, &DetailPanel::trustThisRequested},
        {MainRole::NotTrusted, &DetailPanel::notTrustedRequested},
        {MainRole::UnloadThis, &DetailPanel::unloadThisRequested},
        {MainRole::DeleteThis, &DetailPanel::deleteOrRecoverRequested}};
    for (const auto& [role, request] : actions) {
        LinkLabel* action = link(role);
        connect(action, &LinkLabel::clicked, this, request);
        action->setAlignment(Qt::AlignRight | Qt::AlignTop);
        setTextColour(action, main_form::kActionText);
        m_parts.push_back(action);
        m_fourthLink = action; // the last one
    }
    const FourthLink fourthLink = fourthLinkFor(FourthAction::Delete);
    m_fourthLink->setCaption(QString::fromLatin1(fourthLink.caption));
    m_fourthLink->setToolTip(QString::fromLatin1(fourthLink.tooltip));

    m_connections = new QTreeWidget(this);
    place(m_connections, MainRole::ConnectionView);
    m_connections->setColumnCount(4);
    m_connections->setHeaderHidden(true);
    m_connections->setRootIsDecorated(false);
    // An IPv6 remote end is often wider than its column: cut in the middle, its port stays in sight,
    // and the row's tip shows it whole.
    m_connections->setTextElideMode(Qt::ElideMiddle);
    for (int column = 0; column < 4; ++column) {
        m_connections->setColumnWidth(column, pixels(main_form::kConnectionColumns[column]));
    }
    m_parts.push_back(m_connections);
    dismiss();
}

void DetailPanel::open() {
    // In the order the panel's parts come up: icon, name, path, the four links, the band, the view.
    std::vector<QWidget*> parts = m_parts;
    std::rotate(parts.begin(), parts.begin() + 1, parts.end() - 1);
    for (QWidget* part : parts) {
        part->show();
    }
    show();
}

void DetailPanel::dismiss() {
    // Hidden whole, the box covers nothing of the message box in its place.
    hide();
    for (QWidget* part : m_parts) {
        part->hide();
    }
}

void DetailPanel::setFourthLink(const QString& caption, const QString& tooltip) {
    m_fourthLink->setCaption(caption);
    m_fourthLink->setToolTip(plainTip(tooltip));
}

void DetailPanel::setPath(const QString& path) {
    m_programPath->setText(path);
    // The label holds two lines of a long path; the tip holds all of it.
    m_programPath->setToolTip(plainTip(path));
}

void DetailPanel::setProgramName(const QString& name) {
    m_nameCaption->setText(name);
}

void DetailPanel::setIcon(const QIcon& icon) {
    m_iconBox->clear();
    if (!icon.isNull()) {
        m_iconBox->setPixmap(icon.pixmap(m_iconBox->size()));
    }
}

int DetailPanel::iconSize() const {
    return std::min(m_iconBox->width(), m_iconBox->height());
}

void DetailPanel::shiftIcon(int dx) {
    const QRect place = placeInWindow(m_iconBox);
    moveInWindow(m_iconBox, place.topLeft() + QPoint(dx, 0));
}

void DetailPanel::showConnections(const std::vector<ProgramConnection>& connections) {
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

} // namespace qv::ui
