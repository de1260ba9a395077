/*
 * Shows the core's boxes as modal Qt message boxes, each through run, which records a box while it
 * is open so that dismiss can end every box still showing. Once dismiss has been called, no later
 * box opens and each answers No.
 */
#include "ui/prompter.h"

#include <QMessageBox>
#include <algorithm>

namespace qv::ui {

void MessageBoxPrompter::information(app::BoxOwner owner, const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, parentFor(owner));
    run(box);
}

void MessageBoxPrompter::error(app::BoxOwner owner, const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Ok, parentFor(owner));
    run(box);
}

bool MessageBoxPrompter::question(app::BoxOwner owner, const std::string& title, const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text),
                    QMessageBox::Yes | QMessageBox::No, parentFor(owner));
    // Yes is the default, so Enter answers yes; a box ended by dismiss, or skipped after it,
    // answers No, so question then returns false.
    box.setDefaultButton(QMessageBox::Yes);
    return run(box) == QMessageBox::Yes;
}

void MessageBoxPrompter::dismiss() {
    m_dismissed = true;
    for (QMessageBox* box : m_open) {
        box->done(QMessageBox::No);
    }
}

QWidget* MessageBoxPrompter::parentFor(app::BoxOwner owner) const {
    // Boxes of other owners, and main-window boxes before the window is set or after it is
    // destroyed, get no parent.
    return owner == app::BoxOwner::MainWindow ? m_mainWindow.data() : nullptr;
}

int MessageBoxPrompter::run(QMessageBox& box) {
    if (m_dismissed) {
        return QMessageBox::No;
    }
    // What a box says may hold paths and names from the system: never markup.
    box.setTextFormat(Qt::PlainText);
    // The box lives on the caller's stack, so it is listed only while exec runs; a box opened from
    // inside another's event loop adds and removes its own entry.
    m_open.push_back(&box);
    const int answer = box.exec();
    m_open.erase(std::find(m_open.begin(), m_open.end(), &box));
    return answer;
}

} // namespace qv::ui
