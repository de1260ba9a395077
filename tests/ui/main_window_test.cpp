#include "ui/form_style.h"
#include "ui/main_window.h"
#include "ui/pictures.h"
#include "ui/plain_text.h"

#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

QColor background(const QWidget* widget) {
    return widget->palette().color(QPalette::Window);
}

template <typename T = QWidget> T* child(const MainWindow& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

ProcessRow row(ProcessId id, const std::string& path, RowIcon icon) {
    ProcessRow row;
    row.id = id;
    row.image.name = path.substr(path.rfind('/') + 1);
    row.image.path = path;
    row.icon = icon;
    return row;
}

TEST(MainWindow, ControlsFitTheWindowAndNoneCoversAnother) {
    MainWindow window;
    EXPECT_EQ(window.size(), QSize(666, 526));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane - Free Realtime Application Monitor"));

    // What the user reads or clicks: each whole inside the window, and none shown over another beyond the
    // pixel that neighbours in the layout share.
    const char* const controls[] = {"Label1", "Label5", "Label16", "Label4",  "Label9",
                                    "Label3", "Label8", "Label11", "Label12", "lvwProcesses",
                                    "ssta",   "Label6", "Text1",   "capOk",   "capNo",
                                    "capUn",  "capDel", "capPath", "capVal"};
    // As start-up leaves it, then with the panel open.
    window.adjustLayout();
    for (const bool panelOpen : {false, true}) {
        panelOpen ? window.showdialog() : window.hidedialog();
        const QRect inside = window.rect();
        for (const char* name : controls) {
            const QWidget* control = child(window, name);
            const QRect place = control->geometry();
            // A caption may stand in a wider box than the window; its text must not.
            QRect seen = place;
            if (const auto* label = qobject_cast<const QLabel*>(control)) {
                seen.setWidth(std::min(place.width(), label->fontMetrics().horizontalAdvance(label->text())));
            }
            EXPECT_TRUE(inside.contains(seen)) << name << " at " << seen.x() << "," << seen.y() << " "
                                               << seen.width() << "x" << seen.height();
            for (const char* other : controls) {
                const bool bothShown =
                    control->isVisibleTo(&window) && child(window, other)->isVisibleTo(&window);
                if (bothShown && std::strcmp(name, other) < 0) {
                    const QRect shared = place.intersected(child(window, other)->geometry());
                    EXPECT_TRUE(shared.isEmpty() || std::min(shared.width(), shared.height()) <= 1)
                        << name << " and " << other << (panelOpen ? " with the panel open" : "");
                }
            }
        }
    }

    // The banner and the bottom bar follow the screen's width.
    const int screenWidth = window.screen()->geometry().width();
    EXPECT_EQ(child(window, "Image1")->width(), screenWidth);
    EXPECT_GE(child(window, "Label10")->width(), screenWidth);
}

TEST(MainWindow, StartsWithItsTextsColoursAndVisibility) {
    MainWindow window;
    EXPECT_EQ(child<QLabel>(window, "Label1")->text(), QStringLiteral("Quorvane"));
    EXPECT_EQ(child<QLabel>(window, "ssta")->text(), QStringLiteral("Initializing ..."));
    EXPECT_EQ(child<QLabel>(window, "Label2")->text(), QStringLiteral("Quorvane Application Monitor"));
    EXPECT_EQ(child<QLabel>(window, "Label8")->text(), QStringLiteral("  Monitor"));
    EXPECT_EQ(child<QLabel>(window, "Label11")->text(), QStringLiteral("  Programs"));
    EXPECT_EQ(child<QLabel>(window, "Label12")->text(), QStringLiteral("  Updates"));
    EXPECT_EQ(child(window, "Label4")->toolTip(), QStringLiteral("Smart detection is enabled"));
    EXPECT_FALSE(child(window, "Label4")->isEnabled());
    EXPECT_EQ(child(window, "Label9")->toolTip(), QStringLiteral("About Quorvane"));

    const QColor startColour(209, 236, 159);
    EXPECT_EQ(background(child(window, "Label8")), QColor(Qt::white));
    for (const char* name : {"Label11", "Label12", "Label13", "Label10"}) {
        EXPECT_EQ(background(child(window, name)), startColour) << name;
    }
    for (const char* name : {"Label16", "Label9", "Label3"}) {
        EXPECT_EQ(child(window, name)->palette().color(QPalette::WindowText), QColor(0x40, 0x40, 0x40))
            << name;
        EXPECT_EQ(child(window, name)->cursor().shape(), Qt::PointingHandCursor) << name;
    }
    // Hidden until their tab or a row click shows them.
    for (const char* name : {"List2", "Label14", "Label15", "capOk", "capNo", "capUn", "capDel", "capPath",
                             "capVal", "Shape1", "pixSmall", "ListView1"}) {
        EXPECT_TRUE(child(window, name)->isHidden()) << name;
    }
    EXPECT_EQ(window.tabMonitor(), 0);
}

TEST(MainWindow, OverlappingLabelsLieInTheOrderTheyAreSeen) {
    MainWindow window;
    const QObjectList& order = window.children();
    const auto indexOf = [&](const char* name) { return order.indexOf(child<QObject>(window, name)); };
    EXPECT_LT(indexOf("Label10"), indexOf("Label2")) << "the footer stands on the bottom bar";
    EXPECT_LT(indexOf("Label15"), indexOf("List2")) << "the trusted list covers the notice";
    EXPECT_LT(indexOf("Image1"), indexOf("Label1")) << "the title stands on the banner";
}

struct TabCase {
    const char* name;
    void (MainWindow::*click)();
    int monitor, programs, updates;
    const char* white;
    // What stays on view.
    bool processList, messageBox, trustedList, notice;
};

class MainWindowTabs : public testing::TestWithParam<TabCase> {};

TEST_P(MainWindowTabs, AClickSetsTheFlagsColoursAndWhatIsOnView) {
    const TabCase& c = GetParam();
    MainWindow window;
    window.show();
    window.showLook(verdictLook(Verdict::Warning));
    (window.*c.click)();
    EXPECT_EQ(window.tabMonitor(), c.monitor);
    EXPECT_EQ(window.tabPrograms(), c.programs);
    EXPECT_EQ(window.tabUpdates(), c.updates);
    for (const char* tab : {"Label8", "Label11", "Label12"}) {
        const QColor expected = std::string(tab) == c.white ? QColor(Qt::white) : colourOf(kWarningColour);
        EXPECT_EQ(background(child(window, tab)), expected) << tab;
    }
    EXPECT_EQ(child(window, "lvwProcesses")->isVisible(), c.processList);
    EXPECT_EQ(child(window, "Text1")->isVisible(), c.messageBox);
    EXPECT_EQ(child(window, "Label15")->isVisible(), c.notice);
    EXPECT_FALSE(child(window, "capOk")->isVisible()) << "every tab hides the detail panel";
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, MainWindowTabs,
    testing::Values(
        TabCase{"Monitor", &MainWindow::clickMonitorTab, 1, 0, 0, "Label8", true, true, false, false},
        TabCase{"Programs", &MainWindow::clickProgramsTab, 0, 1, 0, "Label11", false, false, true, false},
        TabCase{"Updates", &MainWindow::clickUpdatesTab, 0, 0, 1, "Label12", false, false, false, true}),
    [](const testing::TestParamInfo<TabCase>& param) { return std::string(param.param.name); });

TEST(MainWindow, TheUpdatesNoticeMovesBesideTheSideBarAndStaysUnderTheProgramsList) {
    MainWindow window;
    window.show();
    window.clickUpdatesTab();
    EXPECT_EQ(child(window, "Label15")->x(), pixels(1125 + 200));
    window.clickProgramsTab();
    EXPECT_TRUE(child(window, "Label15")->isVisible()) << "left as it was, beneath the list";
    window.clickMonitorTab();
    EXPECT_FALSE(child(window, "Label15")->isVisible());
}

TEST(MainWindow, TheProgramsTabAsksForItsList) {
    MainWindow window;
    int asked = 0;
    QObject::connect(&window, &MainWindow::programsShown, [&] { ++asked; });
    window.clickProgramsTab();
    window.clickProgramsTab();
    EXPECT_EQ(asked, 2);
}

TEST(MainWindow, HoverGivesAnUnselectedTabTheHoverColourAndResetsTheOthers) {
    MainWindow window;
    window.adjustLayout(); // Monitor selected
    auto* programs = child<LinkLabel>(window, "Label11");
    auto* updates = child<LinkLabel>(window, "Label12");
    auto* monitor = child<LinkLabel>(window, "Label8");
    window.hoverTab(programs);
    EXPECT_EQ(colourNumber(background(programs)), 0x9FECC2u);
    window.hoverTab(updates);
    EXPECT_EQ(colourNumber(background(programs)), 0x9FECD1u);
    EXPECT_EQ(colourNumber(background(updates)), 0x9FECC2u);
    // The selected tab stays white, and the hover over it resets the others.
    window.hoverTab(monitor);
    EXPECT_EQ(background(monitor), QColor(Qt::white));
    EXPECT_EQ(colourNumber(background(updates)), 0x9FECD1u);

    // A verdict's colour takes the hover colour away.
    window.hoverTab(programs);
    window.showLook(verdictLook(Verdict::Information));
    EXPECT_EQ(background(programs), colourOf(kInformationColour));
    EXPECT_EQ(background(child(window, "Label13")), colourOf(kInformationColour));
    EXPECT_EQ(background(monitor), QColor(Qt::white));

    // Mouse moves over the label reach the same rule.
    QTest::mouseMove(updates, QPoint(5, 5));
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(5, 5), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(updates, &move);
    EXPECT_EQ(background(updates), colourOf(hover(kInformationColour)));
}

TEST(MainWindow, AVerdictSetsColourBannerCaptionsAndStatusPicture) {
    MainWindow window;
    const std::pair<Verdict, QColor> colours[] = {{Verdict::Warning, QColor(252, 49, 20)},
                                                  {Verdict::Information, QColor(255, 253, 164)},
                                                  {Verdict::Safe, QColor(209, 236, 159)}};
    for (const auto& [verdict, colour] : colours) {
        const VerdictLook look = verdictLook(verdict);
        window.showLook(look);
        EXPECT_EQ(background(child(window, "Label10")), colour);
        EXPECT_EQ(child<QLabel>(window, "Label1")->text(), QString::fromLatin1(look.title));
        EXPECT_EQ(child<QLabel>(window, "ssta")->text(), QString::fromLatin1(look.status));
        EXPECT_EQ(child<QLabel>(window, "Image1")->pixmap().toImage(), pictures::banner(verdict).toImage());
        EXPECT_EQ(child<QLabel>(window, "simg")->pixmap().toImage(),
                  pictures::statusPicture(look.picture).toImage());
    }
}

TEST(MainWindow, HidedialogPutsTheMessageBoxBesideTheSideBar) {
    MainWindow window;
    window.show();
    window.hidedialog();
    EXPECT_EQ(child(window, "Text1")->pos(), QPoint(pixels(4620 + 1095), pixels(900)));
    EXPECT_TRUE(child(window, "Text1")->isVisible());
}

TEST(MainWindow, StartUpAdjustsTheLayoutAndTheMessageBox) {
    MainWindow window;
    window.adjustLayout();
    EXPECT_EQ(child(window, "pixSmall")->x(), pixels(4470 + 1095));
    EXPECT_EQ(child(window, "List2")->height(), child(window, "lvwProcesses")->height());
    EXPECT_EQ(child(window, "List2")->font().pixelSize(), 15);
    EXPECT_EQ(window.tabMonitor(), 1);

    window.styleMessageBox();
    auto* text = child<QPlainTextEdit>(window, "Text1");
    EXPECT_EQ(text->font().pixelSize(), 13);
    EXPECT_EQ(text->palette().color(QPalette::Text), QColor(64, 64, 64));
    window.blendMessageBox();
    EXPECT_EQ(text->palette().color(QPalette::Base), window.palette().color(QPalette::Window));

    window.time1();
    EXPECT_EQ(child<QLabel>(window, "Label2")->text(), QStringLiteral("Quorvane Application Monitor  "));
}

// The Programs tab as the window shows it: the list at the process list's place, filled.
class TrustedListTest : public testing::Test {
protected:
    TrustedListTest() {
        window.adjustLayout();
        window.show();
        window.clickProgramsTab();
        window.prepareTrustedList();
    }

    QListView* list() const { return window.trustedList(); }
    QModelIndex index(int row) const { return list()->model()->index(row, 0); }

    MainWindow window;
};

TEST_F(TrustedListTest, RowsShowTheEntriesUntickedAndKeepTheirBytes) {
    const std::vector<std::string> entries = {"/usr/bin/zsh", " /opt/spaced ", "/bin/\xff\r\n",
                                              "/usr/bin/zsh"};
    window.showTrustedEntries({"/usr/bin/zsh", " /opt/spaced ", "/bin/\xff\r\n"});
    window.addTrustedEntry("/usr/bin/zsh");
    ASSERT_EQ(list()->model()->rowCount(), 4);
    EXPECT_EQ(index(2).data().toString(), shownText("/bin/\xff\r\n"));
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(index(row).data(TrustedListModel::EntryRole).toByteArray().toStdString(), entries[row]);
        EXPECT_EQ(index(row).data(Qt::CheckStateRole), Qt::Unchecked) << row;
        EXPECT_TRUE(index(row).flags() & Qt::ItemIsUserCheckable) << row;
    }
    EXPECT_TRUE(window.tickedEntries().empty());

    window.prepareTrustedList();
    EXPECT_EQ(list()->model()->rowCount(), 0) << "emptied for filling";
}

// A user without a mouse moves to a row and ticks it with the space bar; a screen reader hears the
// list's name and each row's check box.
TEST_F(TrustedListTest, TheKeyboardAndTheMouseTickRowsAndScreenReadersSeeTheirBoxes) {
    window.showTrustedEntries({"/usr/bin/a", "/usr/bin/b", "/usr/bin/c"});
    QApplication::setActiveWindow(&window);
    list()->setFocus();
    list()->setCurrentIndex(index(2));
    QTest::keyClick(list(), Qt::Key_Space);
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Up);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(window.tickedEntries(), (std::vector<std::string>{"/usr/bin/a", "/usr/bin/c"}));
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_EQ(window.tickedEntries(), std::vector<std::string>{"/usr/bin/c"}) << "a second press unticks";

    // A click on the check box of the middle row.
    QStyleOptionViewItem option;
    option.initFrom(list());
    option.rect = list()->visualRect(index(1));
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
    EXPECT_EQ(window.tickedEntries(), (std::vector<std::string>{"/usr/bin/b", "/usr/bin/c"}));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->text(QAccessible::Name), QStringLiteral("Trusted programs"));
    ASSERT_NE(view->tableInterface(), nullptr);
    QAccessibleInterface* cell = view->tableInterface()->cellAt(1, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("/usr/bin/b"));
    EXPECT_TRUE(cell->state().checkable);
    EXPECT_TRUE(cell->state().checked);
    EXPECT_FALSE(view->tableInterface()->cellAt(0, 0)->state().checked);
}

// The rows share one size, which must still let the horizontal scroll bar reach the end of the widest
// line wherever it stands, as one item per line measured each.
TEST_F(TrustedListTest, TheScrollBarReachesTheEndOfTheWidestLineAsWithAnItemPerLine) {
    const std::vector<std::vector<std::string>> lists = {
        {"/usr/bin/a", "/opt/WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW/w", std::string(90, 'i'), "/usr/bin/b"},
        {"/usr/bin/a", "/usr/bin/b"},
        {std::string(300, 'm'), "/usr/bin/a"},
    };
    QListWidget items;
    items.setGeometry(list()->geometry());
    items.setFont(list()->font());
    items.show();
    for (const auto& entries : lists) {
        window.showTrustedEntries(entries);
        items.clear();
        for (const std::string& entry : entries) {
            auto* item = new QListWidgetItem(shownText(entry), &items);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        list()->doItemsLayout();
        items.doItemsLayout();
        EXPECT_EQ(list()->horizontalScrollBar()->maximum(), items.horizontalScrollBar()->maximum())
            << entries.front();
        EXPECT_EQ(list()->verticalScrollBar()->maximum(), items.verticalScrollBar()->maximum())
            << entries.front();
        EXPECT_EQ(list()->visualRect(index(1)).height(), items.visualItemRect(items.item(1)).height());
    }
}

TEST(MainWindow, ProcessRowsSortByNameWithoutRegardToCaseAndKeepTheirBytes) {
    MainWindow window;
    const std::string odd = "/opt/\xff\x01 odd ";
    window.showRows({row(30, "/usr/bin/zsh", RowIcon::Trusted), row(10, "/usr/bin/Bash", RowIcon::Changed),
                     row(20, odd, RowIcon::Unknown), row(40, "/usr/bin/awk", RowIcon::Trusted)});
    QListWidget* list = window.processList();
    ASSERT_EQ(list->count(), 4);
    std::vector<ProcessId> order;
    for (int i = 0; i < list->count(); ++i) {
        order.push_back(list->item(i)->data(RowIdRole).toUInt());
    }
    // The bytes that are no text show escaped, and the backslash sorts before letters.
    EXPECT_EQ(order, (std::vector<ProcessId>{20, 40, 10, 30})) << "the odd one, awk, Bash, zsh";
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("\\xff\\x01 odd\\x20"));
    const QListWidgetItem* bash = list->item(2);
    EXPECT_EQ(bash->text(), QStringLiteral("Bash"));
    EXPECT_EQ(bash->data(RowKeyRole).toString(), QStringLiteral("P10"));
    EXPECT_EQ(bash->data(RowIconRole).toInt(), 2);
    EXPECT_EQ(bash->icon().pixmap(19, 18).toImage(), pictures::rowIcon(RowIcon::Changed).toImage());
    EXPECT_EQ(list->item(0)->data(RowPathRole).toByteArray(), QByteArray::fromStdString(odd));

    window.showRows({});
    EXPECT_EQ(list->count(), 0);
}

TEST(MainWindow, RowsOfAKindShareOnePictureThroughEveryRebuild) {
    // The list draws each row's picture through the application's pixmap cache, under the picture's
    // own key: pictures made per row or per rebuild would fill it at every rescan.
    MainWindow window;
    QListWidget* list = window.processList();
    const auto pictureKeys = [&] {
        std::map<int, std::set<qint64>> keys;
        for (int i = 0; i < list->count(); ++i) {
            const QListWidgetItem* item = list->item(i);
            keys[item->data(RowIconRole).toInt()].insert(item->icon().pixmap(QSize(19, 18)).cacheKey());
        }
        return keys;
    };
    const std::vector<ProcessRow> rows = {
        row(10, "/usr/bin/awk", RowIcon::Trusted), row(11, "/usr/bin/sed", RowIcon::Trusted),
        row(20, "/opt/tool", RowIcon::Changed),    row(21, "/opt/other-tool", RowIcon::Changed),
        row(30, "/tmp/new", RowIcon::Unknown),     row(31, "/tmp/newer", RowIcon::Unknown)};
    window.showRows(rows);
    const auto first = pictureKeys();
    ASSERT_EQ(first.size(), 3u);
    for (const auto& [icon, keys] : first) {
        EXPECT_EQ(keys.size(), 1u) << "the rows of icon " << icon;
    }

    window.showRows(rows);
    EXPECT_EQ(pictureKeys(), first) << "the same rows again";
    window.showRows({row(40, "/usr/bin/cut", RowIcon::Trusted), row(41, "/opt/third", RowIcon::Changed),
                     row(42, "/tmp/newest", RowIcon::Unknown)});
    EXPECT_EQ(pictureKeys(), first) << "other rows";
}

TEST(MainWindow, ARebuildKeepsTheSelectedRowAndTheScrollPosition) {
    MainWindow window;
    window.showMainWindow();
    std::vector<ProcessRow> rows;
    for (ProcessId id = 100; id < 300; ++id) {
        rows.push_back(row(id, "/usr/bin/program-" + std::to_string(id), RowIcon::Trusted));
    }
    window.showRows(rows);
    QListWidget* list = window.processList();
    const auto keyAt = [&](int i) { return list->item(i)->data(RowKeyRole).toString(); };
    list->setCurrentItem(list->item(120));
    const QString selected = keyAt(120);
    QScrollBar* scroll = list->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 150);
    scroll->setValue(100);

    // Rows come and go around it, on a busy machine at every rescan.
    rows.erase(rows.begin() + 3);
    rows.push_back(row(50, "/usr/bin/aaa-new", RowIcon::Unknown));
    window.showRows(rows);
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().front()->data(RowKeyRole).toString(), selected);
    EXPECT_EQ(list->currentItem()->data(RowKeyRole).toString(), selected);
    EXPECT_EQ(scroll->value(), 100);
    EXPECT_EQ(window.selectedRow()->key, selected);

    // Its process gone, nothing is selected; the list stays where it was.
    rows.erase(
        std::remove_if(rows.begin(), rows.end(),
                       [&](const ProcessRow& r) { return QString::fromStdString(r.key()) == selected; }),
        rows.end());
    window.showRows(rows);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_FALSE(window.selectedRow().has_value());
    EXPECT_EQ(scroll->value(), 100);
}

TEST(MainWindow, ThePanelsPathLabelShowsTheWholePathInItsTip) {
    MainWindow window;
    const QString path = QStringLiteral("/home/user/.local/share/some/deep/folder/of/a/program/that/goes/on/"
                                        "and/on/until/the/label/cuts/it/after/two/lines/program");
    window.setPanelPath(path);
    auto* label = child<QLabel>(window, "capVal");
    EXPECT_EQ(label->text(), path);
    EXPECT_EQ(label->toolTip(), path);
    EXPECT_GT(label->fontMetrics().horizontalAdvance(path), 2 * label->width()) << "more than two lines";
}

TEST(MainWindow, TheConnectionViewShowsFourColumnsAndIsRefilledEachTime) {
    MainWindow window;
    QTreeWidget* view = window.connectionView();
    EXPECT_EQ(view->columnCount(), 4);
    const int widths[] = {500, 600, 1700, 1400};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(view->columnWidth(column), pixels(widths[column]));
    }
    window.showConnections(
        {{"TCP", "51000", "93.184.216.34:443", "ESTABLISHED"}, {"TCP", "22", "0.0.0.0:0", "CLOSED"}});
    window.showConnections({{"TCP", "51001", "10.0.0.5:80", "TIME_WAIT"}});
    ASSERT_EQ(view->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = view->topLevelItem(0);
    EXPECT_EQ(row->text(0), QStringLiteral("TCP"));
    EXPECT_EQ(row->text(1), QStringLiteral("51001"));
    EXPECT_EQ(row->text(2), QStringLiteral("10.0.0.5:80"));
    EXPECT_EQ(row->text(3), QStringLiteral("TIME_WAIT"));
    window.hidedialog();
    EXPECT_TRUE(view->isHidden());
    EXPECT_EQ(view->topLevelItemCount(), 1) << "hiding keeps the rows";
}

// An IPv6 end rarely fits its column: what the view draws keeps the port, and the tip holds it whole.
TEST(MainWindow, AWideRemoteEndKeepsItsPortInSightAndShowsWholeInItsTip) {
    MainWindow window;
    QTreeWidget* view = window.connectionView();
    const QString end = QStringLiteral("[2001:db8:85a3:8d3:1319:8a2e:370:7348]:443");
    window.showConnections({{"TCP", "51434", end.toStdString(), "ESTABLISHED"}});
    const QTreeWidgetItem* row = view->topLevelItem(0);
    EXPECT_EQ(row->text(2), end);
    EXPECT_EQ(row->toolTip(2), end);
    const QFontMetrics metrics(view->font());
    const int room = view->columnWidth(2) - 2 * view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    ASSERT_GT(metrics.horizontalAdvance(end), room) << "the end fits; the case shows nothing";
    const QString drawn = metrics.elidedText(end, view->textElideMode(), room);
    EXPECT_TRUE(drawn.endsWith(QStringLiteral("]:443"))) << drawn.toStdString();
    EXPECT_TRUE(drawn.startsWith(QStringLiteral("[2001:"))) << drawn.toStdString();
}

TEST(MainWindow, ClosingHidesTheWindowUnlessTheSessionEnds) {
    MainWindow window;
    window.showMainWindow();
    ASSERT_TRUE(window.isVisible());
    window.close();
    EXPECT_FALSE(window.isVisible());

    window.showMainWindow();
    window.setSessionEnding(true);
    EXPECT_TRUE(window.close());
}

// What can be clicked is what can be seen: a minimised window counts as out of sight too.
TEST(MainWindow, SaysWhenItComesIntoSightAndGoesOutOfIt) {
    MainWindow window;
    std::vector<bool> seen;
    QObject::connect(&window, &MainWindow::seenChanged, [&](bool now) { seen.push_back(now); });
    window.showMainWindow();
    window.showMainWindow();
    EXPECT_EQ(seen, std::vector<bool>{true}) << "said once";
    EXPECT_TRUE(window.isSeen());
    window.showMinimized();
    EXPECT_FALSE(window.isSeen());
    window.showMainWindow();
    window.close();
    window.hide();
    window.showMinimized();
    EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
    EXPECT_FALSE(window.isSeen()) << "shown minimised";
    window.showMainWindow();
    EXPECT_TRUE(window.isSeen());
}

TEST(MainWindow, IsCentredTheFirstTimeItIsShown) {
    MainWindow window;
    window.showMainWindow();
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 1);
    window.hide();
    window.move(screen.topLeft() + QPoint(7, 9));
    window.showMainWindow();
    EXPECT_EQ(window.pos(), screen.topLeft() + QPoint(7, 9)) << "only the first showing centres it";
}

TEST(MainWindow, AClickOnTheMessageBoxGivesTheFocusToTheProcessList) {
    MainWindow window;
    window.showMainWindow();
    window.hidedialog();
    QApplication::setActiveWindow(&window);
    QTest::mouseClick(child<QPlainTextEdit>(window, "Text1")->viewport(), Qt::LeftButton);
    EXPECT_TRUE(window.processList()->hasFocus());
}

TEST(MainWindow, TopLinksReportTheirClicks) {
    MainWindow window;
    std::vector<std::string> seen;
    QObject::connect(&window, &MainWindow::helpRequested, [&] { seen.push_back("help"); });
    QObject::connect(&window, &MainWindow::aboutRequested, [&] { seen.push_back("about"); });
    QObject::connect(&window, &MainWindow::exitRequested, [&] { seen.push_back("exit"); });
    QObject::connect(&window, &MainWindow::webLinkRequested, [&] { seen.push_back("web"); });
    QObject::connect(&window, &MainWindow::refreshMenuRequested, [&] { seen.push_back("refresh"); });
    window.show();
    for (const char* name : {"Label16", "Label9", "Label3", "Label6", "Label4"}) {
        QTest::mouseClick(child(window, name), Qt::LeftButton);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"help", "about", "exit", "web"})) << "Refresh Time is disabled";
}

TEST(MainWindow, ScreenReadersSeeLinkLabelsAsButtonsNamedByTheirCaption) {
    registerLinkLabelAccessibility();
    MainWindow window;
    window.show();
    QAccessibleInterface* about = QAccessible::queryAccessibleInterface(child(window, "Label9"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->role(), QAccessible::Button);
    EXPECT_EQ(about->text(QAccessible::Name), QStringLiteral("About Quorvane"));
    bool clicked = false;
    QObject::connect(&window, &MainWindow::aboutRequested, [&] { clicked = true; });
    about->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(clicked);

    window.setWebAddress(QStringLiteral("file:///usr/share/doc/quorvane/README.md"));
    QAccessibleInterface* web = QAccessible::queryAccessibleInterface(child(window, "Label6"));
    EXPECT_EQ(web->text(QAccessible::Name), QStringLiteral("file:///usr/share/doc/quorvane/README.md"));
}

} // namespace
} // namespace qv::ui
