#include "ui/prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

// Runs `act` on the box that opens next, from within its event loop.
void onNextBox(const std::function<void(QMessageBox*)>& act) {
    QTimer::singleShot(0, qApp,
                       [act] { act(qobject_cast<QMessageBox*>(QApplication::activeModalWidget())); });
}

TEST(MessageBoxPrompter, BoxesShowTheirTextAsPlainTextAndAnswerTheUser) {
    MessageBoxPrompter prompter;
    QString shown;
    Qt::TextFormat format = Qt::RichText;
    onNextBox([&](QMessageBox* box) {
        ASSERT_NE(box, nullptr);
        shown = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Yes)->click();
    });
    EXPECT_TRUE(prompter.question(app::BoxOwner::None, "Quorvane", "Delete <b>/tmp/x</b>?"));
    EXPECT_EQ(shown, QStringLiteral("Delete <b>/tmp/x</b>?"));
    EXPECT_EQ(format, Qt::PlainText);
}

TEST(MessageBoxPrompter, DismissedItClosesTheOpenBoxAsNoAndLaterOnesReturnAtOnce) {
    MessageBoxPrompter prompter;
    // A box opened from within the open one, as a timer's box would: both close.
    bool inner = true;
    onNextBox([&](QMessageBox* outer) {
        ASSERT_NE(outer, nullptr);
        onNextBox([&](QMessageBox* box) {
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box, outer);
            prompter.dismiss();
        });
        inner = prompter.question(app::BoxOwner::None, "Quorvane", "inner");
    });
    EXPECT_FALSE(prompter.question(app::BoxOwner::None, "Quorvane", "outer"));
    EXPECT_FALSE(inner);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Boxes that still waited would be closed only by this guard.
    bool waited = false;
    QTimer guard;
    guard.callOnTimeout([&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            waited = true;
            box->done(QMessageBox::No);
        }
    });
    guard.start(1000);
    prompter.error(app::BoxOwner::None, "Quorvane", "after");
    prompter.information(app::BoxOwner::None, "Quorvane", "after");
    EXPECT_FALSE(prompter.question(app::BoxOwner::None, "Quorvane", "after"));
    EXPECT_FALSE(waited);
}

} // namespace
} // namespace qv::ui
