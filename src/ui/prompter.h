#pragma once

#include <QString>
#include <vector>

class QMessageBox;
class QWidget;

namespace qv::ui {

// Every modal box the program shows goes through here, so tests can answer it instead of a user.
class Prompter {
public:
    virtual ~Prompter() = default;

    // A box with the information icon and an OK button; returns when it is closed.
    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    // A box with the error icon and an OK button.
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with Yes and No, Yes the default, no icon: true for Yes.
    virtual bool question(QWidget* parent, const QString& title, const QString& text) = 0;
    // The program is ending and no one is left to answer: the open boxes close, a question as No, and
    // every later box returns at once the same way. A prompter that answers at once has nothing to do.
    virtual void dismiss() {}
};

// The boxes a user sees.
class MessageBoxPrompter final : public Prompter {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    void dismiss() override;

private:
    // Runs `box` unless the boxes were dismissed: its result, or QMessageBox::No.
    int run(QMessageBox& box);

    std::vector<QMessageBox*> m_open;
    bool m_dismissed = false;
};

} // namespace qv::ui
