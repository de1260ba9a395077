/*
 * Keeps the scan's rows in a list model sorted by their shown name, with a list view over it that
 * is rebuilt from each scan. setRows makes each name's shown text once, sorts a permutation of
 * positions by it, and moves rows and texts into place together, so m_rows and m_texts stay in
 * step for data to read by role. showRows reads the selected row's key and the scroll position
 * before the model reset, which clears both, and puts them back afterwards. A mouse release
 * anywhere on the viewport, or an activated row, emits chosen.
 */
#include "ui/process_list.h"

#include "ui/main_window_roles.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"
#include "ui/window_part.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>
#include <numeric>
#include <string_view>

namespace qv::ui {

ProcessListModel::ProcessListModel(QObject* parent)
    : QAbstractListModel(parent)
    , m_icons{QIcon(pictures::rowIcon(RowIcon::Trusted)), QIcon(pictures::rowIcon(RowIcon::Changed)),
              QIcon(pictures::rowIcon(RowIcon::Unknown))} {}

void ProcessListModel::setRows(std::vector<ProcessRow> rows) {
    std::vector<QString> texts;
    texts.reserve(rows.size());
    for (const ProcessRow& row : rows) {
        texts.push_back(shownText(row.image.name));
    }
    // The positions are sorted, not the rows, so each row and its text move together. stable_sort
    // keeps names that compare equal, such as those differing only in case, in their scan order:
    // names "b", "A", "a" give the order 1, 2, 0.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return texts[a].compare(texts[b], Qt::CaseInsensitive) < 0;
    });
    // The texts are made and sorted before the reset, so the view goes without valid indexes only
    // for the swap itself.
    beginResetModel();
    m_rows.clear();
    m_texts.clear();
    m_rows.reserve(rows.size());
    m_texts.reserve(rows.size());
    for (const std::size_t i : order) {
        m_rows.push_back(std::move(rows[i]));
        m_texts.push_back(std::move(texts[i]));
    }
    endResetModel();
}

// A linear search by key; when two rows share a key, the first in sorted order is found.
QModelIndex ProcessListModel::indexOf(const std::string& key) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].key() == key) {
            return index(static_cast<int>(i));
        }
    }
    return {};
}

int ProcessListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

bool ProcessListModel::holds(const QModelIndex& index) const {
    // The index must be valid, belong to this model, have no parent and name a row in range; data
    // relies on this before indexing both vectors.
    return checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid);
}

QVariant ProcessListModel::data(const QModelIndex& index, int role) const {
    if (!holds(index)) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index.row());
    const ProcessRow& row = m_rows[at];
    switch (role) {
    case Qt::DisplayRole:
        return m_texts[at];
    case Qt::DecorationRole:
        return icon(row.icon);
    // The tip is the path, then a blank line and the note when hiddenFileNote gives one for the
    // row's source, read as Latin-1. plainTip then keeps any "<" or "&" in the path from being
    // taken for markup.
    case Qt::ToolTipRole: {
        QString tip = shownText(row.image.path);
        if (const std::string_view note = hiddenFileNote(row.image.source); !note.empty()) {
            tip += QStringLiteral("\n\n") +
                   QString::fromLatin1(note.data(), static_cast<qsizetype>(note.size()));
        }
        return plainTip(tip);
    }
    default:
        return {};
    }
}

// Every kind other than Changed and Unknown, Trusted included, falls through to the first icon;
// the positions follow the constructor's m_icons list.
const QIcon& ProcessListModel::icon(RowIcon kind) const {
    switch (kind) {
    case RowIcon::Changed:
        return m_icons[1];
    case RowIcon::Unknown:
        return m_icons[2];
    case RowIcon::Trusted:
        break;
    }
    return m_icons[0];
}

ProcessList::ProcessList(QWidget* parent)
    : QListView(parent)
    , m_model(new ProcessListModel(this)) {
    setModel(m_model);
    dressAndPlace(this, MainRole::ProcessList);
    setViewMode(QListView::ListMode);
    // Matches the 19 × 18 pixels that rowIcon draws, so the icons show at their own size.
    setIconSize(QSize(19, 18));
    setUniformItemSizes(true);
    // Clicks land on the viewport, not on the view itself, so the filter goes there.
    viewport()->installEventFilter(this);
    connect(this, &QListView::activated, this, &ProcessList::chosen);
}

void ProcessList::showRows(const std::vector<ProcessRow>& rows) {
    // The key and scroll value are read before setRows, whose model reset clears the selection and
    // can move the scroll bar.
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    const std::optional<std::string> selectedKey =
        selected.isEmpty() ? std::nullopt : std::optional(m_model->row(selected.front().row()).key());
    const int scrolled = verticalScrollBar()->value();
    // Painting is held off while the list is emptied and refilled, so no empty or half-placed
    // state is drawn.
    setUpdatesEnabled(false);
    m_model->setRows(rows);
    if (selectedKey) {
        // A selected row that left in the rescan is not found, and the list is left without a
        // selection.
        if (const QModelIndex again = m_model->indexOf(*selectedKey); again.isValid()) {
            selectionModel()->setCurrentIndex(again, QItemSelectionModel::ClearAndSelect);
        }
    }
    // The scroll range follows the new rows only once they are laid out.
    doItemsLayout();
    verticalScrollBar()->setValue(scrolled);
    setUpdatesEnabled(true);
}

std::optional<ProcessRow> ProcessList::selectedRow() const {
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    return m_model->row(selected.front().row());
}

bool ProcessList::eventFilter(QObject* watched, QEvent* event) {
    // The list's click, wherever it lands: the panel then shows the selected row.
    if (watched == viewport() && event->type() == QEvent::MouseButtonRelease) {
        Q_EMIT chosen();
    }
    // The event is passed on unchanged, so the view still handles the release itself; the filter
    // only adds the signal.
    return QListView::eventFilter(watched, event);
}

} // namespace qv::ui
