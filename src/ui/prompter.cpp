#include "ui/prompter.h"

#include <QMessageBox>
#include <algorithm>

namespace qv::ui {

void MessageBoxPrompter::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    run(box);
}

void MessageBoxPrompter::error(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    run(box);
}

bool MessageBoxPrompter::question(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::Yes);
    return run(box) == QMessageBox::Yes;
}

void MessageBoxPrompter::dismiss() {
    m_dismissed = true;
    for (QMessageBox* box : m_open) {
        box->done(QMessageBox::No);
    }
}

int MessageBoxPrompter::run(QMessageBox& box) {
    if (m_dismissed) {
        return QMessageBox::No;
    }
    // What a box says may hold paths and names from the system: never markup.
    box.setTextFormat(Qt::PlainText);
    m_open.push_back(&box);
    const int answer = box.exec();
    m_open.erase(std::find(m_open.begin(), m_open.end(), &box));
    return answer;
}

} // namespace qv::ui
