#pragma once

#include "app/ports.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QMessageBox;

namespace qv::ui {

// The boxes a user sees.
class MessageBoxPrompter final : public app::Prompter {
public:
    // The window that boxes of the main window belong to; none until it is made.
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    void information(app::BoxOwner owner, const std::string& title, const std::string& text) override;
    void error(app::BoxOwner owner, const std::string& title, const std::string& text) override;
    bool question(app::BoxOwner owner, const std::string& title, const std::string& text) override;
    void dismiss() override;

private:
    QWidget* parentFor(app::BoxOwner owner) const;
    // Runs `box` unless the boxes were dismissed: its result, or QMessageBox::No.
    int run(QMessageBox& box);

    QPointer<QWidget> m_mainWindow;
    std::vector<QMessageBox*> m_open;
    bool m_dismissed = false;
};

} // namespace qv::ui
