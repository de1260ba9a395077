#pragma once

#include "ui/trusted_list_model.h"
#include "ui/window_part.h"

#include <QListView>
#include <string>
#include <vector>

namespace qv::ui {

class LinkLabel;

// The Programs tab's page: the trusted list, whose rows can be ticked, and "Remove these" beside it.
// Hidden until the tab shows it.
class ProgramsPage final : public WindowPart {
    Q_OBJECT

public:
    explicit ProgramsPage(QWidget* window);

    // Shows the page with the list's left edge at `left` in the window, emptied for filling.
    void open(int left);
    // Hides it, the list and the link.
    void dismiss();
    // Start-up's look: the list in Arial 11, `height` pixels high.
    void adjust(int height);
    // Fills the list with `entries`, unticked, in one step; each row keeps its entry's bytes.
    void showEntries(const std::vector<std::string>& entries);
    // Adds an entry, unticked, after the others.
    void addEntry(const std::string& entry);
    // The entries ticked, from the first to the last.
    std::vector<std::string> tickedEntries() const { return m_entries->tickedEntries(); }
    QListView* list() const { return m_list; }
    TrustedListModel& entries() const { return *m_entries; }

Q_SIGNALS:
    void removeTheseRequested();

private:
    QListView* m_list;
    TrustedListModel* m_entries;
    LinkLabel* m_removeThese;
};

} // namespace qv::ui
