#pragma once

#include "connections/connection_list.h"
#include "ui/window_part.h"

#include <QIcon>
#include <QTreeWidget>
#include <vector>

class QLabel;

namespace qv::ui {

class LinkLabel;

// The detail panel of a clicked process row, in the message box's place: the program's icon, its
// name on a band, its path, the four actions and its TCP connections. Hidden until opened.
class DetailPanel final : public WindowPart {
    Q_OBJECT

public:
    explicit DetailPanel(QWidget* window);

    // Shows the panel; dismiss hides it with every part of it.
    void open();
    void dismiss();
    // The fourth link's caption and tip, the path (whole in its tip), the program name, and the icon,
    // cleared first.
    void setFourthLink(const QString& caption, const QString& tooltip);
    void setPath(const QString& path);
    void setProgramName(const QString& name);
    void setIcon(const QIcon& icon);
    // The side of the square icon, in pixels.
    int iconSize() const;
    // Moves the icon box `dx` pixels to the right.
    void shiftIcon(int dx);
    // Fills the connection view.
    void showConnections(const std::vector<ProgramConnection>& connections);
    QTreeWidget* connectionView() const { return m_connections; }

Q_SIGNALS:
    void trustThisRequested();
    void notTrustedRequested();
    void unloadThisRequested();
    void deleteOrRecoverRequested();

private:
    QLabel* m_iconBox;
    QLabel* m_nameCaption; // the program's name, though its object name is capPath
    QLabel* m_programPath;
    LinkLabel* m_fourthLink = nullptr;
    QTreeWidget* m_connections;
    std::vector<QWidget*> m_parts; // in the order dismiss hides them
};

} // namespace qv::ui
