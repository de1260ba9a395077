#pragma once

#include "ui/link_label.h"

#include <QLabel>
#include <QWidget>

namespace qv::ui {

// The quick-start tour: six pages, stepped through with "Next"; the sixth "Next" closes it. Every
// showing after a close starts again on the first page.
class TourWindow : public QWidget {
    Q_OBJECT

public:
    explicit TourWindow(QWidget* parent = nullptr);

    // The number of "Next" clicks since the window was made.
    int tourStep() const { return m_tourStep; }
    // The page on view, 1 to 6.
    int page() const { return m_tourStep + 1; }
    // Picture of a page, from the program's resources.
    static QPixmap pagePicture(int page);

    void next();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* m_picture;
    int m_tourStep = 0;
};

} // namespace qv::ui
