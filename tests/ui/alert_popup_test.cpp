#include "support/eventually.h"
#include "ui/alert_popup.h"
#include "ui/pictures.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

LinkLabel* text(const AlertPopup& popup, AlertRole role) {
    auto* found = popup.findChild<LinkLabel*>(objectName(role));
    EXPECT_NE(found, nullptr) << control(role).name;
    return found;
}

TEST(AlertPopup, HasItsTablesSize) {
    AlertPopup popup;
    EXPECT_EQ(popup.size(), QSize(211, 399));
}

TEST(AlertPopup, IsAFramelessToolWindowOnTopInTheTooltipColour) {
    AlertPopup popup;
    EXPECT_TRUE(popup.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup.windowType(), Qt::Tool) << "tool windows stay out of the taskbar";
    EXPECT_TRUE(popup.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup.alwaysOnTop());
    EXPECT_EQ(popup.palette().color(QPalette::Window), QToolTip::palette().color(QPalette::ToolTipBase));
    EXPECT_EQ(text(popup, AlertRole::Caption)->text(), QStringLiteral("Quorvane Alert"));
    EXPECT_EQ(text(popup, AlertRole::Open)->text(), QStringLiteral("Open Quorvane"));
    EXPECT_EQ(text(popup, AlertRole::Open)->toolTip(), QStringLiteral("Open qvmon"));
}

TEST(AlertPopup, NeverTakesTheKeyboardFocus) {
    // The offscreen platform activates every window it shows; on X11 these two tell the window manager
    // not to activate the popup when it comes up (_NET_WM_USER_TIME 0) and not to give it the focus at
    // all (the input hint off).
    AlertPopup popup;
    popup.show();
    EXPECT_TRUE(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    ASSERT_NE(popup.windowHandle(), nullptr);
    EXPECT_TRUE(popup.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
    // Turning top-most off and on again on a shown window keeps them.
    popup.setAlwaysOnTop(false);
    popup.setAlwaysOnTop(true);
    EXPECT_TRUE(popup.windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus);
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
    EXPECT_EQ(text(popup, AlertRole::List)->text(), QStringLiteral("/tmp/a\n\n/tmp/b"));
    EXPECT_EQ(text(popup, AlertRole::Title)->text(), QStringLiteral("Unknown application(s) detected."));
    EXPECT_EQ(text(popup, AlertRole::List)->toolTip(), QStringLiteral("advice"));
    EXPECT_EQ(text(popup, AlertRole::Open)->toolTip(), QStringLiteral("advice"));
    EXPECT_FALSE(popup.isVisible()) << "help only fills it";

    // A long list is cut at the label's bottom; the popup keeps its size.
    QString many;
    for (int i = 0; i < 200; ++i) {
        many += QStringLiteral("/opt/program-%1 ").arg(i);
    }
    popup.help(many, {}, {});
    EXPECT_EQ(popup.size(), QSize(211, 399));
    EXPECT_EQ(text(popup, AlertRole::List)->height(), 297);
}

TEST(AlertPopup, WarnChoosesTheInformationSignOrTheCross) {
    AlertPopup popup;
    const auto picture = [&] {
        return popup.findChild<QLabel*>(objectName(AlertRole::Picture))->pixmap().toImage();
    };
    EXPECT_EQ(picture(), pictures::rowIcon(RowIcon::Changed).toImage()) << "the cross at load";
    popup.warn(AlertPicture::Information);
    EXPECT_EQ(picture(), pictures::rowIcon(RowIcon::Unknown).toImage());
    popup.warn(AlertPicture::Changed);
    EXPECT_EQ(picture(), pictures::rowIcon(RowIcon::Changed).toImage());
}

// A popup on the screen, noting whether it asked for the main window; gone with the test.
struct ShownPopup {
    ShownPopup()
        : popup(new AlertPopup) {
        popup->show();
        QObject::connect(popup, &AlertPopup::openMainWindow, [this] { openAsked = true; });
    }
    ~ShownPopup() { delete popup; }
    ShownPopup(const ShownPopup&) = delete;
    ShownPopup& operator=(const ShownPopup&) = delete;

    QPointer<AlertPopup> popup;
    bool openAsked = false;
};

TEST(AlertPopup, AClickOnATextClosesItTopMostOffFirstAndAsksForTheMainWindow) {
    for (const AlertRole role : {AlertRole::Caption, AlertRole::List, AlertRole::Title, AlertRole::Open}) {
        ShownPopup shown;
        bool wasOnTopWhenClosing = true;
        QObject::connect(shown.popup, &AlertPopup::closing,
                         [&] { wasOnTopWhenClosing = shown.popup->alwaysOnTop(); });
        QTest::mouseClick(text(*shown.popup, role), Qt::LeftButton);
        EXPECT_TRUE(shown.openAsked) << control(role).name;
        EXPECT_FALSE(wasOnTopWhenClosing) << control(role).name;
        EXPECT_TRUE(test::eventually(
            [&] { return shown.popup.isNull(); })); // gone, so the next alert builds a new one
    }
}

// A mouse move over `target` to `to`, in its coordinates, with `held` down.
void moveTo(QWidget* target, Qt::MouseButton held, QPoint to) {
    QMouseEvent move(QEvent::MouseMove, QPointF(to), target->mapToGlobal(QPointF(to)), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(target, &move);
}

void drag(QWidget* target, Qt::MouseButton button, QPoint from, QPoint to) {
    QTest::mousePress(target, button, {}, from);
    moveTo(target, button, to);
    QTest::mouseRelease(target, button, {}, to);
}

TEST(AlertPopup, APressOfAnyButtonOnTheBackgroundDragsIt) {
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
        ShownPopup shown;
        const QPoint start = shown.popup->pos();
        // The offscreen platform moves no windows itself, so the popup moves by hand.
        drag(shown.popup, button, QPoint(100, 150), QPoint(60, 110));
        ASSERT_FALSE(shown.popup.isNull()) << "a drag does not close it";
        EXPECT_EQ(shown.popup->pos(), start - QPoint(40, 40)) << button;
        EXPECT_FALSE(shown.openAsked) << button;
    }
}

TEST(AlertPopup, ALeftClickOnTheBackgroundClosesItAndOtherButtonsDoNot) {
    ShownPopup shown;
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseClick(shown.popup, button, {}, QPoint(100, 150));
        EXPECT_FALSE(shown.openAsked) << button;
    }
    // A jitter smaller than the drag distance is still a click's, not a drag.
    const QPoint before = shown.popup->pos();
    QTest::mousePress(shown.popup, Qt::LeftButton, {}, QPoint(100, 150));
    moveTo(shown.popup, Qt::LeftButton, QPoint(101, 150));
    EXPECT_EQ(shown.popup->pos(), before);
    QTest::mouseRelease(shown.popup, Qt::LeftButton, {}, QPoint(101, 150));
    EXPECT_TRUE(shown.openAsked);
    EXPECT_TRUE(test::eventually([&] { return shown.popup.isNull(); }));
}

TEST(AlertPopup, ThePictureAndTheCaptionBandReactToNothing) {
    ShownPopup shown;
    AlertPopup* popup = shown.popup;
    const QPoint start = popup->pos();
    auto* band = popup->findChild<QWidget*>(objectName(AlertRole::Band));
    auto* picture = popup->findChild<QWidget*>(objectName(AlertRole::Picture));
    ASSERT_NE(band, nullptr);
    ASSERT_NE(picture, nullptr);
    // The band's right end, beyond the caption that lies over it, and the picture's middle.
    const QPoint bandEnd(band->width() - 8, band->height() / 2);
    ASSERT_EQ(band->childAt(bandEnd), nullptr);
    ASSERT_EQ(popup->childAt(band->mapTo(popup, bandEnd)), band);
    for (QWidget* inert : {band, picture}) {
        const QPoint at = inert == band ? bandEnd : inert->rect().center();
        QTest::mouseClick(inert, Qt::LeftButton, {}, at);
        QTest::mouseDClick(inert, Qt::LeftButton, {}, at);
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            drag(inert, button, at, at - QPoint(30, 30));
        }
        EXPECT_FALSE(shown.openAsked) << inert->objectName().toStdString();
        ASSERT_FALSE(shown.popup.isNull());
        EXPECT_EQ(popup->pos(), start) << inert->objectName().toStdString();
    }
}

} // namespace
} // namespace qv::ui
