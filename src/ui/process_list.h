#pragma once

#include "scan/scan.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QListView>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace qv::ui {

// The scan's rows as the process list shows them: sorted by their name without regard to letter
// case, each with the picture of its kind, its name as text and its path as tip.
class ProcessListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    explicit ProcessListModel(QObject* parent = nullptr);

    // Every row replaced by `rows`, sorted.
    void setRows(std::vector<ProcessRow> rows);
    const ProcessRow& row(int index) const { return m_rows[static_cast<std::size_t>(index)]; }
    const std::vector<ProcessRow>& rows() const { return m_rows; }
    // The index of the row whose key() is `key`, invalid when there is none.
    QModelIndex indexOf(const std::string& key) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    bool holds(const QModelIndex& index) const;
    const QIcon& icon(RowIcon kind) const;

    std::vector<ProcessRow> m_rows;
    std::vector<QString> m_texts; // each row's name as text, in the rows' order
    // Made once and shared by every row of their kind, through every rebuild: the view's delegate puts
    // each picture it draws into the application's pixmap cache under the picture's own key, so
    // pictures made per row would add entries at every rescan while the window is seen, and past its
    // size limit the cache still keeps a key for each.
    std::array<QIcon, 3> m_icons;
};

// The main window's list of the running programs.
class ProcessList final : public QListView {
    Q_OBJECT

public:
    explicit ProcessList(QWidget* parent = nullptr);

    // Rebuilds the list from a scan's rows. The selected row (by its key) and the scroll position
    // outlive the rebuild, so that a rescan between the press and the release of a click does not
    // lose it.
    void showRows(const std::vector<ProcessRow>& rows);
    // The selected row, if any.
    std::optional<ProcessRow> selectedRow() const;
    // The rows as the list shows them.
    const ProcessListModel& rowModel() const { return *m_model; }

Q_SIGNALS:
    // A click in the list, wherever it lands, or a row activated from the keyboard.
    void chosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ProcessListModel* m_model;
};

} // namespace qv::ui
