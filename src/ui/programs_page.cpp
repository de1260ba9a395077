#include "ui/programs_page.h"

#include "ui/link_label.h"

namespace qv::ui {

ProgramsPage::ProgramsPage(QWidget* window)
    : WindowPart(window) {
    m_list = new QListView(this);
    m_entries = new TrustedListModel(m_list);
    m_list->setModel(m_entries);
    m_list->setItemDelegate(new TrustedListDelegate(*m_entries, m_list));
    // Single lines in one font: the delegate's one size for all spares the view measuring each row.
    m_list->setUniformItemSizes(true);
    place(m_list, MainRole::TrustedList);
    setColour(*m_list, QPalette::Text, colourOf(kDarkGrey));

    m_removeThese = link(MainRole::RemoveThese);
    m_removeThese->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_removeThese->setWordWrap(true); // two lines in its place
    setTextColour(m_removeThese, main_form::kActionText);
    connect(m_removeThese, &LinkLabel::clicked, this, &ProgramsPage::removeTheseRequested);
    dismiss();
}

void ProgramsPage::open(int left) {
    moveInWindow(m_list, {left, placeInWindow(m_list).y()});
    const QRect list = placeInWindow(m_list);
    moveInWindow(m_removeThese, {list.right() + 1 + pixels(main_form::kRemoveTheseGap), list.y()});
    m_removeThese->show();
    m_list->show();
    show();
    m_entries->clear();
}

void ProgramsPage::dismiss() {
    // Hidden whole, the box covers nothing of the process list and the message box in its place.
    hide();
    m_list->hide();
    m_removeThese->hide();
}

void ProgramsPage::adjust(int height) {
    m_list->setFont(formFont(main_form::kTrustedListFont));
    resizeInWindow(m_list, {m_list->width(), height});
}

void ProgramsPage::showEntries(const std::vector<std::string>& entries) {
    m_entries->setEntries(entries);
}

void ProgramsPage::addEntry(const std::string& entry) {
    m_entries->append(entry);
}

} // namespace qv::ui
