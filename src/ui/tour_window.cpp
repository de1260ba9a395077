#include "ui/tour_window.h"

#include "ui/form_style.h"

#include <QCloseEvent>
#include <QLabel>

namespace qv::ui {
namespace {

constexpr QSize kClientArea = twips(0, 0, 9675, 6480).size();
constexpr QRect kCaption = twips(120, 0, 2895, 375);
constexpr QRect kNext = twips(8880, 0, 735, 255);
constexpr QRect kPage = twips(0, 480, 9690, 6030);
constexpr int kPages = 6;

} // namespace

QPixmap TourWindow::pagePicture(int page) {
    return QPixmap(QStringLiteral(":/tour/page%1.png").arg(page));
}

TourWindow::TourWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_DeleteOnClose);
    // No title text. Qt gives an empty title the application's name, so the title is a blank; screen
    // readers name the window by its caption.
    setWindowTitle(QStringLiteral(" "));
    setAccessibleName(QStringLiteral("Quorvane Quickstart"));
    setFixedSize(kClientArea);
    setColour(*this, QPalette::Window, Qt::white);
    setAutoFillBackground(true);

    auto* caption = new QLabel(QStringLiteral("Quorvane Quickstart"), this);
    caption->setObjectName(QStringLiteral("Label1"));
    caption->setGeometry(kCaption);
    caption->setFont(formFont(Face::FranklinGothicMedium, 14.25));
    setColour(*caption, QPalette::WindowText, Qt::black);

    auto* next = new LinkLabel(QStringLiteral("Next"), this);
    next->setObjectName(QStringLiteral("Label6"));
    next->setGeometry(kNext);
    next->setFont(formFont(Face::Arial, 12, true));
    setColour(*next, QPalette::WindowText, colourOf(kDarkGrey));
    connect(next, &LinkLabel::clicked, this, &TourWindow::next);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("Image7"));
    m_picture->setGeometry(kPage);
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picture->setPixmap(pagePicture(1));
}

void TourWindow::next() {
    if (m_tourStep >= kPages - 1) {
        close();
        return;
    }
    ++m_tourStep;
    m_picture->setPixmap(pagePicture(page()));
}

void TourWindow::closeEvent(QCloseEvent* event) {
    m_tourStep = 0;
    QWidget::closeEvent(event);
}

} // namespace qv::ui
