#include "ui/alert_popup.h"

#include "ui/form_style.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <initializer_list>

namespace qv::ui {
namespace {

constexpr int kCornerDiameter = 20;
constexpr Colour kFrameColour = 0x000001; // near-black
using namespace alert_form;

// A rounded rectangle whose corners are quarter-ellipses `diameter` pixels across, in whole pixels.
QRegion roundedRegion(const QRect& rect, int diameter) {
    QPainterPath path;
    path.addRoundedRect(QRectF(rect), diameter / 2.0, diameter / 2.0);
    return QRegion(path.toFillPolygon().toPolygon());
}

// The one-pixel frame along the inside of the outline. It lies over the children, so that the caption
// band's border does not cut it.
class Frame final : public QWidget {
public:
    explicit Frame(QWidget* popup)
        : QWidget(popup) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(popup->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRegion outline = roundedRegion(rect(), kCornerDiameter);
        const QRegion inside = roundedRegion(rect().adjusted(1, 1, -1, -1), kCornerDiameter - 2);
        QPainter painter(this);
        painter.setClipRegion(outline.subtracted(inside));
        painter.fillRect(rect(), colourOf(kFrameColour));
    }
};

} // namespace

AlertPopup::AlertPopup(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(ui::objectName(AlertRole::Window));
    setAttribute(Qt::WA_DeleteOnClose);
    // An alert that pops up while the user types must not take the keys: the window manager is asked
    // neither to activate it when it is shown nor to give it the focus when it is clicked.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(textOf(AlertRole::Window));
    setFixedSize(size());
    setFont(formFont(*control(AlertRole::Window).font));

    setAlwaysOnTop(true);
    setColour(*this, QPalette::Window, QToolTip::palette().color(QPalette::ToolTipBase));
    setAutoFillBackground(true);
    setMask(roundedRegion(rect(), kCornerDiameter));

    auto* band = new QFrame(this);
    dressAndPlace(band, AlertRole::Band);
    band->setFrameStyle(QFrame::Box | QFrame::Plain);
    setColour(*band, QPalette::Window, Qt::white);
    setColour(*band, QPalette::WindowText, colourOf(kCaptionBorder));
    band->setAutoFillBackground(true);

    m_picture = new QLabel(this);
    dressAndPlace(m_picture, AlertRole::Picture);
    m_picture->setPixmap(pictures::rowIcon(RowIcon::Changed));
    // The picture and the caption band react to nothing: no click, no drag.
    for (QWidget* inert : std::initializer_list<QWidget*>{band, m_picture}) {
        inert->installEventFilter(this);
    }

    const auto text = [this](AlertRole role) {
        auto* label = new LinkLabel(textOf(role), this);
        dressAndPlace(label, role);
        connect(label, &LinkLabel::clicked, this, &AlertPopup::clicked);
        return label;
    };
    LinkLabel* caption = text(AlertRole::Caption);
    m_title = text(AlertRole::Title);
    m_list = text(AlertRole::List);
    m_list->setWordWrap(true);
    m_list->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (LinkLabel* plain : {caption, m_title, m_list}) {
        plain->setCursor(Qt::ArrowCursor);
    }
    setColour(*caption, QPalette::WindowText, Qt::black);

    m_openLink = text(AlertRole::Open);
    m_openLink->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setColour(*m_openLink, QPalette::WindowText, colourOf(kDarkGrey));

    (new Frame(this))->raise();
}

void AlertPopup::setAlwaysOnTop(bool on) {
    m_alwaysOnTop = on;
    // On a window that is up, the window system's flag changes in place; the widget's would hide it.
    if (QWindow* window = windowHandle(); window != nullptr && isVisible()) {
        window->setFlag(Qt::WindowStaysOnTopHint, on);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on);
    }
}

void AlertPopup::help(const QString& list, const QString& title, const QString& advice) {
    m_list->setCaption(list);
    m_title->setCaption(title);
    m_list->setToolTip(plainTip(advice));
    m_openLink->setToolTip(plainTip(advice));
}

void AlertPopup::warn(AlertPicture picture) {
    m_picture->setPixmap(
        pictures::rowIcon(picture == AlertPicture::Information ? RowIcon::Unknown : RowIcon::Changed));
}

void AlertPopup::dismiss() {
    close();
}

void AlertPopup::clicked() {
    dismiss();
    Q_EMIT openMainWindow();
}

void AlertPopup::closeEvent(QCloseEvent* event) {
    setAlwaysOnTop(false);
    Q_EMIT closing();
    QWidget::closeEvent(event);
}

bool AlertPopup::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void AlertPopup::mousePressEvent(QMouseEvent* event) {
    m_pressed = true;
    m_moved = false;
    m_pressAt = event->globalPosition().toPoint();
    m_pressOffset = m_pressAt - pos();
}

void AlertPopup::mouseMoveEvent(QMouseEvent* event) {
    // Any button drags, as a press on a title bar would.
    if (!m_pressed || event->buttons() == Qt::NoButton) {
        return;
    }
    const QPoint at = event->globalPosition().toPoint();
    if (!m_moved) {
        // The background moves the window as a title bar would, once the pointer really moves: a
        // window manager asked to move on the press itself may miss a quick release and go on moving.
        if ((at - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        m_moved = true;
        // Qt tells the window manager that the left button moves the window, so other buttons move
        // it by hand.
        if (QWindow* window = windowHandle();
            window != nullptr && event->buttons() == Qt::LeftButton && window->startSystemMove()) {
            m_pressed = false;
            return;
        }
    }
    move(at - m_pressOffset);
}

void AlertPopup::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && !m_moved && event->button() == Qt::LeftButton;
    m_pressed = false;
    if (click) {
        clicked();
    }
}

} // namespace qv::ui
