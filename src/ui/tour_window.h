#pragma once

#include "ui/link_label.h"

#include <QLabel>
#include <QWidget>

namespace qv::ui {

// The quick-start tour's window: a page of six, first the first, and "Next", which it reports.
class TourWindow : public QWidget {
    Q_OBJECT

public:
    explicit TourWindow(QWidget* parent = nullptr);

    // The page on view, 1 to 6.
    int page() const { return m_page; }
    void showPage(int page);
    // Picture of a page, from the program's resources.
    static QPixmap pagePicture(int page);

Q_SIGNALS:
    void nextClicked();

private:
    QLabel* m_picture;
    int m_page = 1;
};

} // namespace qv::ui
