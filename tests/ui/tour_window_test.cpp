/*
 * Checks TourWindow, the quick-start window: its six page pictures from the resources, its fixed
 * size, look and names, and how it reports Next and shows the page it is told. pageLabel and
 * nextLink find parts by role object name and fail the test when a part is missing. shows compares
 * the page label's pixmap with the resource picture pixel by pixel.
 */
#include "ui/form_style.h"
#include "ui/link_label.h"
#include "ui/tour_window.h"
#include "ui/tour_window_roles.h"

#include <QAccessible>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

QLabel* pageLabel(const TourWindow& window) {
    auto* found = window.findChild<QLabel*>(objectName(TourRole::Page));
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a function that returns void. On
    // failure, callers get a null pointer.
    EXPECT_NE(found, nullptr);
    return found;
}

LinkLabel* nextLink(const TourWindow& window) {
    auto* found = window.findChild<LinkLabel*>(objectName(TourRole::Next));
    EXPECT_NE(found, nullptr);
    return found;
}

// Whether the window shows page `page`, pixel for pixel.
bool shows(const TourWindow& window, int page) {
    // Both sides are converted to QImage, whose equality compares pixels.
    return pageLabel(window)->pixmap().toImage() == TourWindow::pagePicture(page).toImage();
}

TEST(TourPages, AreInTheResourcesWithTheirSizes) {
    const struct {
        int page;
        QSize size;
    } pages[] = {
        {1, {646, 402}}, {2, {646, 402}}, {3, {646, 402}}, {4, {646, 402}}, {5, {646, 403}}, {6, {646, 402}},
    };
    // Page 5 is one row taller than the others.
    for (const auto& [page, size] : pages) {
        const QPixmap picture = TourWindow::pagePicture(page);
        EXPECT_FALSE(picture.isNull()) << "page " << page;
        EXPECT_EQ(picture.size(), size) << "page " << page;
    }
    // A page past the sixth gives a null pixmap.
    EXPECT_TRUE(TourWindow::pagePicture(7).isNull());
}

TEST(TourPages, AreSixDifferentPictures) {
    // Each page has its own file: stepping on must change what is shown.
    for (int page = 1; page <= 6; ++page) {
        // other starts after page, so each pair is compared once: 15 pairs for six pages.
        for (int other = page + 1; other <= 6; ++other) {
            EXPECT_NE(TourWindow::pagePicture(page).toImage(), TourWindow::pagePicture(other).toImage())
                << "pages " << page << " and " << other;
        }
    }
}

TEST(TourWindow, IsAFixedWhiteToolWindowWithoutTitleText) {
    TourWindow window;
    EXPECT_EQ(window.objectName(), objectName(TourRole::Window));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    // Qt hands the window system the application's name for an empty title: a blank shows none.
    EXPECT_FALSE(window.windowTitle().isEmpty());
    EXPECT_TRUE(window.windowTitle().trimmed().isEmpty());
    EXPECT_EQ(window.accessibleName(), QStringLiteral("Quorvane Quickstart"))
        << "what screen readers call it";
    EXPECT_TRUE(window.testAttribute(Qt::WA_DeleteOnClose));
    // twips converts form units to pixels: 9675 by 6480 gives 645 by 432, as the next check pins
    // down.
    const QSize client = twips(0, 0, 9675, 6480).size();
    EXPECT_EQ(client, QSize(645, 432));
    EXPECT_EQ(window.size(), client);
    // Equal minimum and maximum sizes keep the window from being resized.
    EXPECT_EQ(window.minimumSize(), client);
    EXPECT_EQ(window.maximumSize(), client);
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(window.autoFillBackground());

    const auto* caption = window.findChild<QLabel*>(objectName(TourRole::Caption));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text(), QStringLiteral("Quorvane Quickstart"));
    EXPECT_EQ(nextLink(window)->text(), QStringLiteral("Next"));
}

TEST(TourWindow, StartsOnPageOneReportsNextAndShowsThePageItIsTold) {
    TourWindow window;
    window.show();
    EXPECT_EQ(window.page(), 1);
    EXPECT_TRUE(shows(window, 1));
    QSignalSpy next(&window, &TourWindow::nextClicked);
    QTest::mouseClick(nextLink(window), Qt::LeftButton);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(window.page(), 1) << "the page is the behaviour's to choose";
    for (int page = 2; page <= 6; ++page) {
        // showPage sets the page directly, and page() reports it back.
        window.showPage(page);
        EXPECT_EQ(window.page(), page);
        EXPECT_TRUE(shows(window, page)) << "page " << page;
    }
}

} // namespace
} // namespace qv::ui
