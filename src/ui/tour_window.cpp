/*
 * Builds the quick-start tour window from its role table: a caption, a Next link whose click is
 * passed on as nextClicked, and a label that shows one page picture; showPage records the page
 * number and swaps the picture.
 */
#include "ui/tour_window.h"

#include "ui/form_style.h"
#include "ui/tour_window_roles.h"

#include <QCloseEvent>
#include <QLabel>

namespace qv::ui {
namespace {} // namespace

QPixmap TourWindow::pagePicture(int page) {
    // Page 3, for example, loads ":/tour/page3.png"; a number with no such resource gives a null
    // pixmap.
    return QPixmap(QStringLiteral(":/tour/page%1.png").arg(page));
}

TourWindow::TourWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    const TourControl& form = control(TourRole::Window);
    setObjectName(QString::fromLatin1(form.name));
    // Closing deletes the widget, so a plain pointer to it is stale once the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // No title text. Qt gives an empty title the application's name, so the title is a blank; screen
    // readers name the window by its caption.
    setWindowTitle(textOf(TourRole::Window));
    setAccessibleName(QString::fromLatin1(form.accessibleName));
    setFixedSize(form.place.size());
    setColour(*this, QPalette::Window, Qt::white);
    // Without auto-fill the white window palette would not be painted behind the controls.
    setAutoFillBackground(true);

    auto* caption = new QLabel(textOf(TourRole::Caption), this);
    dressAndPlace(caption, TourRole::Caption);
    setColour(*caption, QPalette::WindowText, Qt::black);

    auto* next = new LinkLabel(textOf(TourRole::Next), this);
    dressAndPlace(next, TourRole::Next);
    setColour(*next, QPalette::WindowText, colourOf(kDarkGrey));
    connect(next, &LinkLabel::clicked, this, &TourWindow::nextClicked);

    m_picture = new QLabel(this);
    dressAndPlace(m_picture, TourRole::Page);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Starting on page 1 matches m_page's initial value.
    m_picture->setPixmap(pagePicture(1));
}

void TourWindow::showPage(int page) {
    m_page = page;
    m_picture->setPixmap(pagePicture(page));
}

} // namespace qv::ui
