#include "ui/pictures.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <functional>

namespace qv::pictures {
namespace {

// Drawn into a premultiplied image first, so what the painter leaves is exact and the same on every
// platform plug-in; only then handed over as a pixmap.
QPixmap paint(int width, int height, const std::function<void(QPainter&)>& draw) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    }
    return QPixmap::fromImage(image);
}

struct Tints {
    QRgb first;
    QRgb second;
};

Tints bannerTints(Verdict verdict) {
    switch (verdict) {
    case Verdict::Safe:
        return {qRgb(216, 238, 191), qRgb(234, 245, 220)};
    case Verdict::Information:
        return {qRgb(246, 241, 183), qRgb(249, 245, 215)};
    case Verdict::Warning:
        break;
    }
    return {qRgb(244, 194, 185), qRgb(248, 220, 216)};
}

QPen strokePen(const QColor& colour, qreal width) {
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A mark drawn twice, a darker and wider stroke under the coloured one, so it keeps an edge on any
// background.
void drawMark(QPainter& painter, const QPainterPath& mark, const QColor& edge, const QColor& face,
              qreal width) {
    painter.strokePath(mark, strokePen(edge, width + 1.2));
    painter.strokePath(mark, strokePen(face, width));
}

QPainterPath tickPath(const QPointF& start, const QPointF& corner, const QPointF& end) {
    QPainterPath path(start);
    path.lineTo(corner);
    path.lineTo(end);
    return path;
}

QPainterPath crossPath(const QRectF& box) {
    QPainterPath path(box.topLeft());
    path.lineTo(box.bottomRight());
    path.moveTo(box.topRight());
    path.lineTo(box.bottomLeft());
    return path;
}

// A disc lit from above: lighter at the top, with a darker rim.
void drawDisc(QPainter& painter, const QRectF& box, const QColor& light, const QColor& dark,
              const QColor& rim) {
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, light);
    fill.setColorAt(1, dark);
    painter.setPen(QPen(rim, 1));
    painter.setBrush(fill);
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
}

QPainterPath bubblePath() {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(0.5, 0.5, 17, 13), 4, 4);
    QPainterPath tail;
    tail.moveTo(4.5, 11);
    tail.lineTo(3.5, 17);
    tail.lineTo(10, 12);
    tail.closeSubpath();
    return bubble.united(tail);
}

const QColor programScreen(40, 110, 214);

// The laptop of the program and tray icons. Only the screen takes the colour; everything else is the same
// pixels in either icon. Drawn for 16 and for 32 pixels, with edges on whole pixels so they stay sharp
// there; the icon theme's other sizes scale the nearer drawing.
QPixmap laptop(int size, const QColor& screen) {
    return paint(size, size, [size, &screen](QPainter& painter) {
        const bool small = size < 32;
        const qreal scale = qreal(size) / (small ? 16 : 32);
        painter.scale(scale, scale);
        const QRect lid = small ? QRect(2, 1, 12, 10) : QRect(4, 2, 24, 19);
        const int border = small ? 1 : 2;
        const QRect glass = lid.adjusted(border, border, -border, -border);

        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(70, 75, 88));
        const qreal corner = small ? 0.6 : 1.5;
        painter.drawRoundedRect(QRectF(lid), corner, corner);
        QLinearGradient light(glass.topLeft(), glass.bottomRight());
        light.setColorAt(0, screen.lighter(135));
        light.setColorAt(1, screen.darker(115));
        painter.fillRect(glass, light);

        // The base, seen from the front and a little above: wider at the near edge.
        const int top = lid.bottom() + 1;
        const int depth = small ? 3 : 6;
        const int flare = small ? 2 : 3;
        const QPolygonF base({QPointF(lid.left(), top), QPointF(lid.right() + 1, top),
                              QPointF(lid.right() + 1 + flare, top + depth),
                              QPointF(lid.left() - flare, top + depth)});
        painter.setBrush(QColor(178, 182, 192));
        painter.drawPolygon(base);
        const QRect front(lid.left() - flare, top + depth, lid.width() + 2 * flare, small ? 1 : 2);
        painter.fillRect(front, QColor(112, 116, 128));
        // Key rows and a touch pad, just enough to read as a keyboard.
        const QColor keys(128, 132, 144);
        if (small) {
            painter.fillRect(QRect(lid.left() + 1, top + 1, lid.width() - 2, 1), keys);
        } else {
            painter.fillRect(QRect(lid.left() + 2, top + 1, lid.width() - 4, 1), keys);
            painter.fillRect(QRect(lid.left() + 1, top + 3, lid.width() - 2, 1), keys);
            painter.fillRect(QRect(lid.center().x() - 2, top + 5, 6, 1), QColor(146, 150, 162));
        }
    });
}

QIcon laptopIcon(const QColor& screen) {
    QIcon icon;
    for (const int size : {16, 32}) {
        icon.addPixmap(laptop(size, screen));
    }
    return icon;
}

} // namespace

QPixmap banner(Verdict verdict) {
    const Tints tints = bannerTints(verdict);
    QImage image(889, 103, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row, row + image.width(), y % 2 == 0 ? tints.first : tints.second);
    }
    return QPixmap::fromImage(image);
}

QPixmap statusPicture(StatusPicture picture) {
    return paint(24, 22, [picture](QPainter& painter) {
        if (picture == StatusPicture::Tick) {
            drawMark(painter, tickPath({5, 11.5}, {9.5, 16}, {19, 5}), QColor(20, 100, 20),
                     QColor(52, 168, 52), 3);
        } else {
            drawMark(painter, crossPath(QRectF(6.5, 5.5, 11, 11)), QColor(130, 10, 10), QColor(220, 40, 40),
                     3);
        }
    });
}

QPixmap rowIcon(RowIcon icon) {
    return paint(19, 18, [icon](QPainter& painter) {
        const QRectF disc(0.5, 0, 18, 18);
        const QPen mark = strokePen(Qt::white, 2.2);
        switch (icon) {
        case RowIcon::Trusted:
            drawDisc(painter, disc, QColor(120, 206, 96), QColor(36, 140, 36), QColor(24, 104, 24));
            painter.strokePath(tickPath({5, 9.5}, {8, 12.5}, {13.5, 6}), mark);
            break;
        case RowIcon::Changed:
            drawDisc(painter, disc, QColor(246, 108, 96), QColor(196, 28, 28), QColor(140, 16, 16));
            painter.strokePath(crossPath(QRectF(6, 5.5, 7, 7)), mark);
            break;
        case RowIcon::Unknown: {
            QLinearGradient fill(0, 0, 0, 14);
            fill.setColorAt(0, QColor(86, 150, 236));
            fill.setColorAt(1, QColor(28, 92, 204));
            painter.setPen(QPen(QColor(20, 66, 160), 1));
            painter.setBrush(fill);
            painter.drawPath(bubblePath());
            // On whole pixels: a sign this small blurs when antialiased.
            painter.fillRect(QRect(8, 2, 2, 2), Qt::white);
            painter.fillRect(QRect(8, 5, 2, 7), Qt::white);
            break;
        }
        }
    });
}

QIcon programIcon() {
    return laptopIcon(programScreen);
}

QPixmap programPicture(int size) {
    return laptop(size, programScreen);
}

QIcon checkingIcon() {
    return laptopIcon(QColor(244, 204, 32));
}

} // namespace qv::pictures
