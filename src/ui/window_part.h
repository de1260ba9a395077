#pragma once

#include "ui/form_style.h"
#include "ui/main_window_roles.h"

#include <QWidget>

class QLabel;

namespace qv::ui {

class LinkLabel;

// A part of the main window: a box drawn by its controls alone, around them and no larger, so that
// it covers nothing of the window that they do not. The controls are placed in the window's
// coordinates, as the form gives them; the box follows them.
class WindowPart : public QWidget {
    Q_OBJECT

public:
    // Where `control`, one of the part's, lies in the window.
    QRect placeInWindow(const QWidget* control) const { return control->geometry().translated(pos()); }
    // Moves `control` to `topLeft`, in the window's coordinates.
    void moveInWindow(QWidget* control, const QPoint& topLeft);
    void resizeInWindow(QWidget* control, const QSize& size);

protected:
    explicit WindowPart(QWidget* window);

    // A caption or a link of the part, in its table's place, with its name, text, tip and font.
    QLabel* label(MainRole role);
    LinkLabel* link(MainRole role);
    // Gives a control of the part its table's name, tip, accessible name and place.
    void place(QWidget* control, MainRole role);

private:
    // The box around the controls, which keep their places in the window.
    void fit();
};

// A caption or a link of the window, dressed and in its table's place.
QLabel* formLabel(QWidget* parent, MainRole role);
LinkLabel* formLink(QWidget* parent, MainRole role);
void setBackground(QWidget* widget, Colour colour);
void setTextColour(QWidget* widget, Colour colour);

} // namespace qv::ui
