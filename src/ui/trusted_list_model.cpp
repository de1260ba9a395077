/*
 * Holds the trusted entries as a checkable list model and sizes its rows with a delegate. Each row
 * keeps the raw entry, its display text and a tick; views read them through data, tick rows
 * through setData, and tickedEntries collects the ticked entries in list order. The delegate gives
 * every row the size hint of the widest row, which it finds once per font and forgets whenever
 * rows are reset, inserted or removed.
 */
#include "ui/trusted_list_model.h"

#include "ui/plain_text.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <array>
#include <utility>

namespace qv::ui {

TrustedListModel::TrustedListModel(QObject* parent)
    : QAbstractListModel(parent) {}

TrustedListModel::Row TrustedListModel::rowOf(const std::string& entry) {
    Row row;
    row.entry = entry;
    row.shown = shownText(entry);
    return row;
}

void TrustedListModel::setEntries(const std::vector<std::string>& entries) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(entries.size());
    for (const std::string& entry : entries) {
        m_rows.push_back(rowOf(entry));
    }
    endResetModel();
}

void TrustedListModel::append(const std::string& entry) {
    const int row = rowCount();
    // Inserting at the current count appends after the last row; the begin and end calls bracket
    // the push so attached views learn of the new row.
    beginInsertRows({}, row, row);
    m_rows.push_back(rowOf(entry));
    endInsertRows();
}

void TrustedListModel::clear() {
    // An empty reset, so views see one model reset rather than row removals.
    setEntries({});
}

std::vector<std::string> TrustedListModel::tickedEntries() const {
    std::vector<std::string> ticked;
    for (const Row& row : m_rows) {
        if (row.ticked) {
            ticked.push_back(row.entry);
        }
    }
    return ticked;
}

bool TrustedListModel::holds(const QModelIndex& index) const {
    // Rejecting indexes from another model or past the end lets data, setData and flags use the
    // row without further checks.
    return index.isValid() && index.model() == this && index.row() < rowCount();
}

int TrustedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant TrustedListModel::data(const QModelIndex& index, int role) const {
    if (!holds(index)) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.shown;
    case Qt::CheckStateRole:
        // Only Checked and Unchecked are reported, since a row stores its tick as a bool.
        return row.ticked ? Qt::Checked : Qt::Unchecked;
    case EntryRole:
        return QByteArray::fromStdString(row.entry);
    default:
        return {};
    }
}

bool TrustedListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !holds(index)) {
        return false;
    }
    // Any value other than Qt::Checked, including PartiallyChecked, clears the tick.
    m_rows[static_cast<std::size_t>(index.row())].ticked = value.toInt() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TrustedListModel::flags(const QModelIndex& index) const {
    if (!holds(index)) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

TrustedListDelegate::TrustedListDelegate(const TrustedListModel& model, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model) {
    // Ticking a row emits only dataChanged, which is not connected here, so the cached widest row
    // survives it; the shown texts do not change.
    const auto forget = [this] { m_known = false; };
    connect(&model, &QAbstractItemModel::modelReset, this, forget);
    connect(&model, &QAbstractItemModel::rowsInserted, this, forget);
    connect(&model, &QAbstractItemModel::rowsRemoved, this, forget);
}

QSize TrustedListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int widest = widestRow(option);
    // With no rows no widest row is found, and the index's own hint is used.
    return QStyledItemDelegate::sizeHint(option, widest < 0 ? index : m_model.index(widest));
}

int TrustedListDelegate::widestRow(const QStyleOptionViewItem& option) const {
    if (m_known && m_font == option.font) {
        return m_widest;
    }
    // Measuring every row's text would cost as much as an item per line. A row's width is close to the
    // sum of its characters' advances (kerning takes a little off), each looked up once; the few rows
    // widest by that sum are measured as the delegate draws them.
    const QFontMetricsF metrics(option.font);
    std::array<qreal, 128> ascii{};
    // -1 marks a character not yet measured in this call.
    ascii.fill(-1);
    QHash<char16_t, qreal> others;
    const auto advance = [&](QChar c) {
        const char16_t code = c.unicode();
        // Codes under 128 use the flat table, others the hash, so each distinct character is
        // measured once per search.
        if (code < ascii.size()) {
            if (ascii[code] < 0) {
                ascii[code] = metrics.horizontalAdvance(c);
            }
            return ascii[code];
        }
        auto found = others.find(code);
        if (found == others.end()) {
            found = others.insert(code, metrics.horizontalAdvance(c));
        }
        return *found;
    };
    const int rows = m_model.rowCount();
    std::vector<std::pair<qreal, int>> estimates;
    estimates.reserve(static_cast<std::size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        qreal width = 0;
        for (const QChar c : m_model.shown(row)) {
            width += advance(c);
        }
        estimates.emplace_back(width, row);
    }
    constexpr std::size_t kMeasured = 8;
    const auto measured =
        estimates.begin() + static_cast<std::ptrdiff_t>(std::min(kMeasured, estimates.size()));
    // Only the first kMeasured places are sorted, widest estimate first; with 100 rows, 8 are
    // measured in full, and with 3 rows all 3 are.
    std::partial_sort(estimates.begin(), measured, estimates.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    m_widest = -1;
    int widestWidth = -1;
    for (auto candidate = estimates.begin(); candidate != measured; ++candidate) {
        const int width = QStyledItemDelegate::sizeHint(option, m_model.index(candidate->second)).width();
        // The strict comparison keeps the earlier, larger-estimate row on a tie.
        if (width > widestWidth) {
            widestWidth = width;
            m_widest = candidate->second;
        }
    }
    // The cache is keyed by font as well, so a font change alone starts a new search.
    m_font = option.font;
    m_known = true;
    return m_widest;
}

} // namespace qv::ui
