#pragma once

#include "scan/verdict.h"
#include "ui/alert_popup_roles.h"
#include "ui/link_label.h"

#include <QPoint>
#include <QWidget>

namespace qv::ui {

// The small alert at the bottom right of the screen, above every other window. Built anew for each
// alert after the last one was closed, so it always starts at its place.
class AlertPopup : public QWidget {
    Q_OBJECT

public:
    // The load steps: top-most, tooltip-coloured, outlined; placed by its view.
    explicit AlertPopup(QWidget* parent = nullptr);

    static QSize size() { return control(AlertRole::Window).place.size(); }

    bool alwaysOnTop() const { return m_alwaysOnTop; }
    void setAlwaysOnTop(bool on);
    // The list of paths, the title line, and the advice as the tooltip of the list and of the link.
    void help(const QString& list, const QString& title, const QString& advice);
    void warn(AlertPicture picture);
    // Closes the popup for good: top-most off first, then the window goes.
    void dismiss();

Q_SIGNALS:
    // A text or the background was clicked: the popup is closing and the main window wants showing.
    void openMainWindow();
    // The popup is going away, whatever the reason; the next alert needs a new one.
    void closing();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void clicked();

    QLabel* m_picture;
    LinkLabel* m_title;
    LinkLabel* m_list;
    LinkLabel* m_openLink;
    bool m_alwaysOnTop = false;
    // A press on the background: a click, or the start of a drag that the window system takes over
    // where it can and that is done by hand where it cannot.
    bool m_pressed = false;
    bool m_moved = false;
    QPoint m_pressAt;
    QPoint m_pressOffset;
};

} // namespace qv::ui
