#include "ui/alert_popup.h"
#include "ui/pictures.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

LinkLabel* text(const AlertPopup& popup, const char* name) {
    auto* found = popup.findChild<LinkLabel*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

TEST(AlertPopup, StandsAtTheBottomRight400TwipsAboveTheScreensEdge) {
    // Left = screen width - window width; Top = screen height - (window height + 400), in twips.
    EXPECT_EQ(AlertPopup::placeOn(QRect(0, 0, 1024, 768)), QPoint(1024 - 211, 768 - 399 - 27));
    EXPECT_EQ(AlertPopup::placeOn(QRect(0, 0, 1920, 1080)), QPoint(1709, 654));
    EXPECT_EQ(AlertPopup::placeOn(QRect(1920, 0, 1280, 1024)), QPoint(1920 + 1069, 598));

    AlertPopup popup;
    EXPECT_EQ(popup.size(), QSize(211, 399));
    EXPECT_EQ(popup.pos(), AlertPopup::placeOn(QGuiApplication::primaryScreen()->geometry()));
}

TEST(AlertPopup, IsAFramelessToolWindowOnTopInTheTooltipColour) {
    AlertPopup popup;
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup.windowType(), Qt::Tool) << "tool windows stay out of the taskbar";
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup.alwaysOnTop());
    EXPECT_EQ(popup.palette().color(QPalette::Window), QToolTip::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(text(popup, "Label1")->text(), QStringLiteral("Quorvane Alert"));
    EXPECT_EQ(text(popup, "capOk")->text(), QStringLiteral("Open Quorvane"));
    EXPECT_EQ(text(popup, "capOk")->toolTip(), QStringLiteral("Open qvmon"));
}

TEST(AlertPopup, HasARoundedOutlineAndANearBlackFrame) {
    AlertPopup popup;
    const QRegion mask = popup.mask();
    // 20-pixel corners: the corner pixels are outside, the edges' middles inside.
    for (const QPoint corner : {QPoint(0, 0), QPoint(210, 0), QPoint(0, 398), QPoint(210, 398)}) {
        EXPECT_FALSE(mask.contains(corner)) << corner.x() << "," << corner.y();
    }
    for (const QPoint inside : {QPoint(105, 0), QPoint(0, 200), QPoint(105, 200), QPoint(10, 10)}) {
        EXPECT_TRUE(mask.contains(inside)) << inside.x() << "," << inside.y();
    }
    const QImage drawn = popup.grab().toImage();
    const QColor edge = drawn.pixelColor(105, 0);
    EXPECT_LT(edge.red() + edge.green() + edge.blue(), 60) << "the frame along the top edge";
    EXPECT_EQ(drawn.pixelColor(105, 200), QToolTip::palette().color(QPalette::ToolTipBase));
}

TEST(AlertPopup, HelpSetsTheTextsAndTheAdviceAsTooltips) {
    AlertPopup popup;
    popup.help(QStringLiteral("/tmp/a\n\n/tmp/b"), QStringLiteral("Unknown application(s) detected."),
               QStringLiteral("advice"));
    EXPECT_EQ(text(popup, "Label2")->text(), QStringLiteral("/tmp/a\n\n/tmp/b"));
    EXPECT_EQ(text(popup, "Label3")->text(), QStringLiteral("Unknown application(s) detected."));
    EXPECT_EQ(text(popup, "Label2")->toolTip(), QStringLiteral("advice"));
    EXPECT_EQ(text(popup, "capOk")->toolTip(), QStringLiteral("advice"));
    EXPECT_FALSE(popup.isVisible()) << "help only fills it";

    // A long list is cut at the label's bottom; the popup keeps its size.
    QString many;
    for (int i = 0; i < 200; ++i) {
        many += QStringLiteral("/opt/program-%1 ").arg(i);
    }
    popup.help(many, {}, {});
    EXPECT_EQ(popup.size(), QSize(211, 399));
    EXPECT_EQ(text(popup, "Label2")->height(), 297);
}

TEST(AlertPopup, WarnChoosesTheInformationSignOrTheCross) {
    AlertPopup popup;
    const auto picture = [&] { return popup.findChild<QLabel*>(QStringLiteral("img"))->pixmap().toImage(); };
    EXPECT_EQ(picture(), pictures::rowIcon(RowIcon::Changed).toImage()) << "the cross at load";
    popup.warn(AlertPicture::Information);
    EXPECT_EQ(picture(), pictures::rowIcon(RowIcon::Unknown).toImage());
    popup.warn(AlertPicture::Changed);
    EXPECT_EQ(picture(), pictures::rowIcon(RowIcon::Changed).toImage());
}

TEST(AlertPopup, AClickOnATextClosesItTopMostOffFirstAndAsksForTheMainWindow) {
    for (const char* name : {"Label1", "Label2", "Label3", "capOk"}) {
        QPointer<AlertPopup> popup = new AlertPopup;
        popup->show();
        bool openAsked = false;
        bool wasOnTopWhenClosing = true;
        QObject::connect(popup, &AlertPopup::openMainWindow, [&] { openAsked = true; });
        QObject::connect(popup, &AlertPopup::closing, [&] { wasOnTopWhenClosing = popup->alwaysOnTop(); });
        QTest::mouseClick(text(*popup, name), Qt::LeftButton);
        EXPECT_TRUE(openAsked) << name;
        EXPECT_FALSE(wasOnTopWhenClosing) << name;
        QTRY_VERIFY(popup.isNull()); // gone, so the next alert builds a new one
    }
}

TEST(AlertPopup, APressOnTheBackgroundDragsItAndAClickThereClosesIt) {
    QPointer<AlertPopup> popup = new AlertPopup;
    popup->show();
    const QPoint start = popup->pos();
    // The offscreen platform moves no windows itself, so the popup moves by hand.
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(100, 150));
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 110), popup->mapToGlobal(QPointF(60, 110)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &move);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(60, 110));
    EXPECT_EQ(popup->pos(), start - QPoint(40, 40));
    EXPECT_FALSE(popup.isNull()) << "a drag does not close it";

    // A jitter smaller than the drag distance is still a click's, not a drag.
    const QPoint before = popup->pos();
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(100, 150));
    QMouseEvent jitter(QEvent::MouseMove, QPointF(101, 150), popup->mapToGlobal(QPointF(101, 150)),
                       Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(popup, &jitter);
    EXPECT_EQ(popup->pos(), before);

    bool openAsked = false;
    QObject::connect(popup, &AlertPopup::openMainWindow, [&] { openAsked = true; });
    QTest::mouseRelease(popup, Qt::LeftButton, {}, QPoint(101, 150));
    EXPECT_TRUE(openAsked);
    QTRY_VERIFY(popup.isNull());
}

} // namespace
} // namespace qv::ui
