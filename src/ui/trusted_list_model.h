#pragma once

#include <QAbstractListModel>
#include <QFont>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

namespace qv::ui {

// The Programs tab's trusted list: a row per entry, its text with a check box, none ticked when
// filled. A row keeps the entry's bytes (EntryRole), which "Remove these" takes off the list. One
// model for all rows: a list of a hundred thousand entries fills in one step, where an item per line
// froze the window for seconds.
class TrustedListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    // The entry's bytes, as a QByteArray.
    static constexpr int EntryRole = Qt::UserRole;

    explicit TrustedListModel(QObject* parent = nullptr);

    // Every row replaced by `entries`, in their order.
    void setEntries(const std::vector<std::string>& entries);
    // One more row at the end.
    void append(const std::string& entry);
    void clear();
    // The entries ticked, from the first to the last.
    std::vector<std::string> tickedEntries() const;
    // The text a row shows.
    const QString& shown(int row) const { return m_rows[static_cast<std::size_t>(row)].shown; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        std::string entry;
        QString shown;
        bool ticked = false;
    };
    static Row rowOf(const std::string& entry);
    bool holds(const QModelIndex& index) const;

    std::vector<Row> m_rows;
};

// Draws the trusted list's rows as the standard delegate does. The view gives every row one size (its
// rows are single lines in one font), which the widest row sets, so that the horizontal scroll bar
// reaches the end of every line, as it did when each line was measured.
class TrustedListDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TrustedListDelegate(const TrustedListModel& model, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The row whose text is the widest in the option's font, or -1 when there is none.
    int widestRow(const QStyleOptionViewItem& option) const;

    const TrustedListModel& m_model;
    // The widest row, found once per filling and font.
    mutable int m_widest = -1;
    mutable bool m_known = false;
    mutable QFont m_font;
};

} // namespace qv::ui
