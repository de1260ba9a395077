#include "ui/prompter.h"

#include <QMessageBox>

namespace qv::ui {
namespace {

// The texts name paths from the system: plain text, never markup.
QMessageBox::StandardButton ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                const QString& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton preferred) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(preferred);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void MessageBoxPrompter::information(QWidget* parent, const QString& title, const QString& text) {
    ask(QMessageBox::Information, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBoxPrompter::error(QWidget* parent, const QString& title, const QString& text) {
    ask(QMessageBox::Critical, parent, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool MessageBoxPrompter::question(QWidget* parent, const QString& title, const QString& text) {
    return ask(QMessageBox::NoIcon, parent, title, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::Yes) == QMessageBox::Yes;
}

} // namespace qv::ui
