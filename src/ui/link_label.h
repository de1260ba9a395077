#pragma once

#include <QLabel>

namespace qv::ui {

// A label that acts as a button: a click, or Space or Enter while it has the focus, emits clicked().
// Screen readers are told it is a button named by its caption.
class LinkLabel : public QLabel {
    Q_OBJECT

public:
    explicit LinkLabel(const QString& caption, QWidget* parent = nullptr);

    void setCaption(const QString& caption);
    // Emits clicked() as a mouse click would; also the screen reader's press action.
    void click();

Q_SIGNALS:
    void clicked();
    // Every mouse move over the label, for labels that change colour under the mouse.
    void hovered();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_pressed = false;
};

// Makes screen readers see every LinkLabel as a button. Called once, before the first window.
void registerLinkLabelAccessibility();

} // namespace qv::ui
