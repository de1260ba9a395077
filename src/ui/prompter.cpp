#include "ui/prompter.h"

#include <QMessageBox>

namespace qv::ui {

void MessageBoxPrompter::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

} // namespace qv::ui
