// Makes the quick-start tour's six pages: a real monitor's windows, as it shows them over a desktop
// session of fakes, drawn on a desktop under a caption. Run on the offscreen platform by
// tools/make_pictures.sh:
//   make_tour_pages <output folder>

#include "picture_tool.h"
#include "ui/alert_popup.h"
#include "ui/main_window.h"
#include "ui/pictures.h"

#include <elf.h>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QFormLayout>
#include <QImage>
#include <QLinearGradient>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTextStream>
#include <QTime>
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

using qv::tools::Desktop;

// The page: a caption on a band across the top, under it a desktop with a taskbar along the bottom.
constexpr int kPageWidth = 646;
constexpr int kPageHeight = 402;
constexpr int kFifthPageHeight = 403;
constexpr int kBandHeight = 60;
const QColor kBand(0x1d, 0x4e, 0x89);
constexpr int kCaptionPixels = 20;
constexpr int kCaptionIndent = 16;
const QColor kDesktopTop(0x9f, 0xb6, 0xc4);
const QColor kDesktopBottom(0x58, 0x76, 0x8a);
constexpr int kTaskbarHeight = 22;
const QColor kTaskbar(0x26, 0x2d, 0x36);
const QColor kTaskButton(0x3a, 0x44, 0x50);
constexpr int kTaskButtonWidth = 118;
// Room left between a window and the desktop's edges.
constexpr int kDesktopMargin = 10;

// Window decorations, drawn at the page's scale: a window manager's, not ours.
constexpr int kTitleBarHeight = 18;
const QColor kTitleTop(0x4a, 0x55, 0x63);
const QColor kTitleBottom(0x36, 0x3f, 0x4a);
const QColor kWindowEdge(0x2a, 0x31, 0x3a);

const std::string kSamplePath = "/home/user/Downloads/photo-resizer";
constexpr qv::ProcessId kSampleId = 3105;
const std::string kFakeSystemPath = "/home/user/.cache/systemd";
constexpr qv::ProcessId kFakeSystemId = 3391;

QFont pixelFont(const QStringList& families, int pixels, bool bold = false) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont sansFont(int pixels, bool bold = false) {
    return pixelFont({QStringLiteral("Liberation Sans")}, pixels, bold);
}

QFont monoFont(int pixels, bool bold = false) {
    QFont font =
        pixelFont({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono")}, pixels, bold);
    font.setStyleHint(QFont::Monospace);
    return font;
}

struct Task {
    QIcon icon;
    QString name;
};

class Page {
public:
    // A desktop of `height` rows with a taskbar that lists `tasks` and shows `clock`.
    Page(int height, QTime clock, const std::vector<Task>& tasks)
        : m_image(kPageWidth, height, QImage::Format_RGB32)
        , m_painter(&m_image) {
        m_painter.setRenderHint(QPainter::Antialiasing);
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QLinearGradient calm(0, kBandHeight, 0, height);
        calm.setColorAt(0, kDesktopTop);
        calm.setColorAt(1, kDesktopBottom);
        m_painter.fillRect(m_image.rect(), calm);
        drawTaskbar(clock, tasks);
    }

    QPainter& painter() { return m_painter; }
    // Between the band and the taskbar.
    QRect desktop() const {
        return QRect(0, kBandHeight, m_image.width(), m_image.height() - kBandHeight - kTaskbarHeight);
    }

    // False when the caption needs more than the band.
    bool drawCaption(const QString& caption) {
        const QRect band(0, 0, m_image.width(), kBandHeight);
        m_painter.fillRect(band, kBand);
        const QRect text = band.adjusted(kCaptionIndent, 0, -kCaptionIndent, 0);
        const QFont font = sansFont(kCaptionPixels, true);
        const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
        m_painter.setFont(font);
        m_painter.setPen(Qt::white);
        m_painter.drawText(text, flags, caption);
        return QFontMetrics(font).boundingRect(text, flags, caption).height() <= text.height() - 8;
    }

    QImage finish() {
        m_painter.end();
        return m_image;
    }

private:
    void drawTaskbar(QTime clock, const std::vector<Task>& tasks) {
        const QRect bar(0, m_image.height() - kTaskbarHeight, m_image.width(), kTaskbarHeight);
        m_painter.fillRect(bar, kTaskbar);
        m_painter.fillRect(QRect(bar.left(), bar.top(), bar.width(), 1), kTaskButton);

        // The applications menu: a grid of dots.
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(QColor(0xd8, 0xde, 0xe6));
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                m_painter.drawEllipse(QRectF(10 + x * 4.5, bar.top() + 6.5 + y * 4.5, 2.6, 2.6));
            }
        }
        m_painter.setBrush(Qt::NoBrush);

        m_painter.setFont(sansFont(11));
        int left = 34;
        for (const Task& task : tasks) {
            const QRect button(left, bar.top() + 3, kTaskButtonWidth, kTaskbarHeight - 5);
            m_painter.setPen(Qt::NoPen);
            m_painter.setBrush(kTaskButton);
            m_painter.drawRoundedRect(QRectF(button), 2, 2);
            m_painter.fillRect(QRect(button.left() + 2, button.bottom(), button.width() - 4, 1),
                               QColor(0x7f, 0xb2, 0xe5));
            task.icon.paint(&m_painter, QRect(button.left() + 4, button.top() + 1, 14, 14));
            m_painter.setPen(QColor(0xe8, 0xec, 0xf0));
            const QRect label = button.adjusted(22, 0, -4, 0);
            m_painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                               m_painter.fontMetrics().elidedText(task.name, Qt::ElideRight, label.width()));
            left += kTaskButtonWidth + 4;
        }

        // The tray: the monitor's icon and the clock.
        const QString time = QLocale().toString(clock, QStringLiteral("h:mm AP"));
        const int timeWidth = m_painter.fontMetrics().horizontalAdvance(time);
        const QRect timeRect(bar.right() - 10 - timeWidth, bar.top(), timeWidth, bar.height());
        m_painter.setPen(QColor(0xe8, 0xec, 0xf0));
        m_painter.drawText(timeRect, Qt::AlignLeft | Qt::AlignVCenter, time);
        qv::pictures::programIcon().paint(&m_painter, QRect(timeRect.left() - 26, bar.top() + 3, 16, 16));
    }

    QImage m_image;
    QPainter m_painter;
};

// A soft shadow that lifts a window off the desktop: widening outlines that fade.
void dropShadow(QPainter& painter, const QRectF& outline, qreal radius) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 12));
    for (int spread = 5; spread >= 1; --spread) {
        painter.drawRoundedRect(outline.adjusted(-spread + 1, -spread + 3, spread + 1, spread + 3),
                                radius + spread, radius + spread);
    }
    painter.restore();
}

// The largest place for a window's client area in `area` that leaves room for its title bar and
// keeps the client's proportions; never larger than the client itself.
QSize fittedClient(const QRect& area, QSize client) {
    const double scale =
        std::min({1.0, double(area.width() - 2 * kDesktopMargin - 2) / client.width(),
                  double(area.height() - 2 * kDesktopMargin - kTitleBarHeight - 2) / client.height()});
    return QSize(qRound(client.width() * scale), qRound(client.height() * scale));
}

// A window with the window manager's frame and title bar around `client`, which is scaled smoothly to
// `place`.
void drawWindow(QPainter& painter, const QImage& client, const QRect& place, const QString& title,
                const QIcon& icon) {
    const QRect frame = place.adjusted(-1, -kTitleBarHeight - 1, 1, 1);
    dropShadow(painter, QRectF(frame), 3);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kWindowEdge);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(frame), 3, 3);
    painter.drawPath(outline);

    const QRect bar(frame.left() + 1, frame.top() + 1, frame.width() - 2, kTitleBarHeight);
    QLinearGradient shade(0, bar.top(), 0, bar.bottom());
    shade.setColorAt(0, kTitleTop);
    shade.setColorAt(1, kTitleBottom);
    painter.setClipPath(outline);
    painter.fillRect(bar, shade);
    painter.setClipping(false);
    icon.paint(&painter, QRect(bar.left() + 4, bar.top() + 2, 14, 14));

    // Minimise, maximise, close.
    painter.setPen(QPen(QColor(0xdd, 0xe2, 0xe8), 1.2));
    const int y = bar.center().y();
    int x = bar.right() - 12;
    painter.drawLine(QPointF(x - 3.5, y - 3.5), QPointF(x + 3.5, y + 3.5));
    painter.drawLine(QPointF(x - 3.5, y + 3.5), QPointF(x + 3.5, y - 3.5));
    x -= 18;
    painter.drawRect(QRectF(x - 3.5, y - 3.5, 7, 7));
    x -= 18;
    painter.drawLine(QPointF(x - 3.5, y + 3.5), QPointF(x + 3.5, y + 3.5));

    const QRect text(bar.left() + 24, bar.top(), bar.width() - 24 - 60, bar.height());
    painter.setFont(pixelFont({QStringLiteral("DejaVu Sans")}, 10, true));
    painter.setPen(QColor(0xf2, 0xf4, 0xf7));
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));

    painter.drawImage(place.topLeft(),
                      client.size() == place.size()
                          ? client
                          : client.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.restore();
}

// A grabbed widget as it stands on the desktop: the window system cuts it to its mask, which grab()
// ignores. Scaled after the cut, so the outline comes out smooth.
void drawMasked(QPainter& painter, QWidget& widget, const QRect& place) {
    QImage cut(widget.size(), QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    {
        QPainter cutter(&cut);
        cutter.setClipRegion(widget.mask().isEmpty() ? QRegion(widget.rect()) : widget.mask());
        cutter.drawPixmap(0, 0, widget.grab());
    }
    const double scale = double(place.width()) / widget.width();
    dropShadow(painter, QRectF(place), 10 * scale);
    painter.drawImage(place.topLeft(),
                      cut.scaled(place.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QRect scaledPlace(QSize size, double scale) {
    return QRect(QPoint(), QSize(qRound(size.width() * scale), qRound(size.height() * scale)));
}

// A photo for the sample program's preview: sky, sun, hills and a lake.
QPixmap landscape(QSize size) {
    QPixmap photo(size);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = size.width();
    const double h = size.height();
    QLinearGradient sky(0, 0, 0, h * 0.6);
    sky.setColorAt(0, QColor(0x6f, 0xa8, 0xdc));
    sky.setColorAt(1, QColor(0xd9, 0xea, 0xf5));
    painter.fillRect(photo.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe0, 0x82));
    painter.drawEllipse(QPointF(w * 0.74, h * 0.26), h * 0.1, h * 0.1);
    const auto hill = [&](double left, double peak, double right, double top, const QColor& colour) {
        QPainterPath path(QPointF(w * left, h));
        path.quadTo(QPointF(w * peak, h * top), QPointF(w * right, h));
        painter.setBrush(colour);
        painter.drawPath(path);
    };
    hill(-0.3, 0.25, 0.8, 0.2, QColor(0x6c, 0x9a, 0x5b));
    hill(0.3, 0.8, 1.4, 0.3, QColor(0x4f, 0x80, 0x46));
    painter.setBrush(QColor(0x5b, 0x93, 0xc2));
    painter.drawRect(QRectF(0, h * 0.8, w, h * 0.2));
    return photo;
}

// The sample program's window, made of ordinary widgets: a preview and the size to resize to.
QImage photoResizerClient() {
    QWidget form;
    form.setFont(sansFont(11));
    form.setAutoFillBackground(true);
    auto* preview = new QLabel(&form);
    preview->setPixmap(landscape(QSize(196, 140)));
    preview->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto* width = new QSpinBox(&form);
    width->setRange(1, 10000);
    width->setValue(1600);
    auto* height = new QSpinBox(&form);
    height->setRange(1, 10000);
    height->setValue(1200);
    auto* format = new QComboBox(&form);
    format->addItem(QStringLiteral("JPEG"));
    auto* keep = new QCheckBox(QStringLiteral("Keep proportions"), &form);
    keep->setChecked(true);
    auto* resize = new QPushButton(QStringLiteral("Resize"), &form);
    resize->setDefault(true);

    auto* settings = new QFormLayout;
    settings->addRow(QStringLiteral("Width:"), width);
    settings->addRow(QStringLiteral("Height:"), height);
    settings->addRow(QStringLiteral("Format:"), format);
    settings->addRow(keep);
    auto* side = new QVBoxLayout;
    side->addLayout(settings);
    side->addStretch();
    side->addWidget(resize, 0, Qt::AlignRight);
    auto* top = new QHBoxLayout;
    top->addWidget(preview);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(&form);
    layout->addLayout(top);
    auto* file = new QLabel(QStringLiteral("IMG_2041.jpg \u2014 4032 \u00d7 3024"), &form);
    file->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(file);
    form.resize(form.sizeHint());
    form.show();
    // The last click went to the button, so no field shows a text cursor.
    resize->setFocus();
    QApplication::processEvents();
    return form.grab().toImage();
}

// The sample program's first bytes: an ELF header and the first entries of its program header table,
// as a small position-independent x86-64 program has them. The structures are copied as they lie in
// memory, which is the file's byte order only on a little-endian machine.
std::vector<unsigned char> sampleStart() {
    static_assert(std::endian::native == std::endian::little);
    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_ident[EI_OSABI] = ELFOSABI_SYSV;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_entry = 0x1180;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_shoff = 0x3a70;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 13;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 31;
    header.e_shstrndx = 30;
    const Elf64_Phdr programHeaders[] = {
        {PT_PHDR, PF_R, 0x40, 0x40, 0x40, 0x2d8, 0x2d8, 8},
        {PT_INTERP, PF_R, 0x318, 0x318, 0x318, 0x1c, 0x1c, 1},
        {PT_LOAD, PF_R, 0, 0, 0, 0x8a0, 0x8a0, 0x1000},
        {PT_LOAD, PF_R | PF_X, 0x1000, 0x1000, 0x1000, 0x5f5, 0x5f5, 0x1000},
    };
    std::vector<unsigned char> bytes(sizeof header + sizeof programHeaders);
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + sizeof header, programHeaders, sizeof programHeaders);
    return bytes;
}

// What a worm that appends itself does first: the entry point's second byte now leads to its code.
constexpr std::size_t kChangedOffset = offsetof(Elf64_Ehdr, e_entry) + 1;
constexpr unsigned char kChangedTo = 0x3c;

// The sample program's file, as the hex editor left it when `edited`.
std::string sampleFile(bool edited) {
    std::vector<unsigned char> bytes = sampleStart();
    if (edited) {
        bytes[kChangedOffset] = kChangedTo;
    }
    return std::string(bytes.begin(), bytes.end());
}

struct HexLayout {
    int rowHeight = 16;
    int rows = 13;
    int menuHeight = 18;
    int headerHeight = 18;
    int statusHeight = 18;
    int scrollBarWidth = 11;
    int left = 10;
};

// The editor's window contents at the page's scale: a menu bar, the offset, hex and text columns, and
// a status line on the changed byte.
QImage hexEditorClient() {
    const HexLayout layout;
    const QFont mono = monoFont(11);
    const QFont monoBold = monoFont(11, true);
    const double ch = QFontMetricsF(mono).horizontalAdvance(QLatin1Char('0'));
    const double hexLeft = layout.left + 10 * ch;
    const auto hexColumn = [&](int column) { return hexLeft + (column * 3 + (column >= 8 ? 1 : 0)) * ch; };
    const double textLeft = hexColumn(16) + 1 * ch;
    const int width = qRound(textLeft + 16 * ch) + layout.left + layout.scrollBarWidth;
    const int bodyTop = layout.menuHeight + layout.headerHeight;
    const int height = bodyTop + layout.rows * layout.rowHeight + 4 + layout.statusHeight;

    QImage client(width, height, QImage::Format_RGB32);
    client.fill(Qt::white);
    QPainter painter(&client);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const QColor bar(0xee, 0xee, 0xec);
    const QColor line(0xcf, 0xcf, 0xcb);
    painter.fillRect(0, 0, width, layout.menuHeight, bar);
    painter.fillRect(0, layout.menuHeight - 1, width, 1, line);
    painter.setFont(sansFont(11));
    painter.setPen(QColor(0x2e, 0x34, 0x36));
    int x = 8;
    for (const QString& menu : {QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("View"),
                                QStringLiteral("Search"), QStringLiteral("Tools"), QStringLiteral("Help")}) {
        painter.drawText(QRect(x, 0, 60, layout.menuHeight), Qt::AlignLeft | Qt::AlignVCenter, menu);
        x += painter.fontMetrics().horizontalAdvance(menu) + 14;
    }

    // The column header.
    const QRect header(0, layout.menuHeight, width, layout.headerHeight);
    painter.fillRect(header, QColor(0xf6, 0xf6, 0xf4));
    painter.fillRect(0, header.bottom(), width, 1, line);
    painter.setFont(mono);
    painter.setPen(QColor(0x88, 0x8a, 0x85));
    const auto textAt = [&](double left, int top, int rowHeight, const QString& text) {
        painter.drawText(QRectF(left, top, 30 * ch, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    textAt(layout.left, header.top(), header.height(), QStringLiteral("Offset"));
    for (int column = 0; column < 16; ++column) {
        textAt(hexColumn(column), header.top(), header.height(),
               QStringLiteral("%1").arg(column, 2, 16, QLatin1Char('0')).toUpper());
    }
    textAt(textLeft, header.top(), header.height(), QStringLiteral("Text"));

    const unsigned char was = sampleStart()[kChangedOffset];
    const std::string bytes = sampleFile(true);
    for (int r = 0; r < layout.rows; ++r) {
        const int top = bodyTop + 2 + r * layout.rowHeight;
        if (r % 2 == 1) {
            painter.fillRect(0, top, width - layout.scrollBarWidth, layout.rowHeight,
                             QColor(0xf7, 0xf9, 0xfb));
        }
        painter.setFont(mono);
        painter.setPen(QColor(0x2c, 0x6a, 0x9e));
        textAt(layout.left, top, layout.rowHeight,
               QStringLiteral("%1").arg(r * 16, 8, 16, QLatin1Char('0')).toUpper());
        for (int column = 0; column < 16; ++column) {
            const std::size_t offset = static_cast<std::size_t>(r * 16 + column);
            if (offset >= bytes.size()) {
                break;
            }
            const unsigned char byte = bytes[offset];
            const bool changed = offset == kChangedOffset;
            const QString hex = QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
            const QChar shown =
                byte >= 0x20 && byte < 0x7f ? QLatin1Char(static_cast<char>(byte)) : QLatin1Char('.');
            if (changed) {
                const QColor mark(0xff, 0xd5, 0xcf);
                const QColor edge(0xc6, 0x28, 0x28);
                const QRectF hexCell(hexColumn(column) - 0.3 * ch, top + 1, 2.6 * ch, layout.rowHeight - 2);
                const QRectF textCell(textLeft + column * ch, top + 1, ch, layout.rowHeight - 2);
                for (const QRectF& cell : {hexCell, textCell}) {
                    painter.fillRect(cell, mark);
                    painter.setPen(edge);
                    painter.drawRect(cell.adjusted(0.5, 0.5, -0.5, -0.5));
                }
                painter.setFont(monoBold);
                painter.setPen(edge);
            } else {
                painter.setFont(mono);
                painter.setPen(byte == 0 ? QColor(0xa8, 0xab, 0xa6) : QColor(0x20, 0x22, 0x24));
            }
            textAt(hexColumn(column), top, layout.rowHeight, hex);
            painter.setPen(changed ? QColor(0xc6, 0x28, 0x28) : QColor(0x55, 0x57, 0x53));
            textAt(textLeft + column * ch, top, layout.rowHeight, QString(shown));
        }
    }
    // The columns' rules.
    painter.fillRect(QRectF(hexLeft - ch, bodyTop - layout.headerHeight, 1, height), line);
    painter.fillRect(QRectF(textLeft - 0.5 * ch, bodyTop - layout.headerHeight, 1, height), line);

    // A scroll bar near the top of a long file.
    const QRect track(width - layout.scrollBarWidth, bodyTop, layout.scrollBarWidth,
                      height - bodyTop - layout.statusHeight);
    painter.fillRect(track, QColor(0xf0, 0xf0, 0xee));
    painter.fillRect(track.left(), track.top(), 1, track.height(), line);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xb8, 0xbb, 0xb6));
    painter.drawRoundedRect(QRectF(track.left() + 3, track.top() + 3, track.width() - 5, 16), 2.5, 2.5);
    painter.setRenderHint(QPainter::Antialiasing, false);

    const QRect status(0, height - layout.statusHeight, width, layout.statusHeight);
    painter.fillRect(status, bar);
    painter.fillRect(0, status.top(), width, 1, line);
    painter.setFont(sansFont(11));
    painter.setPen(QColor(0x2e, 0x34, 0x36));
    const auto hexByte = [](unsigned value) {
        return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    };
    painter.drawText(
        status.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Offset 0x%1: %2 (was %3)")
            .arg(QString::number(kChangedOffset, 16).toUpper(), hexByte(kChangedTo), hexByte(was)));
    painter.drawText(status.adjusted(8, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("1 byte changed, saved"));
    return client;
}

// The desktop session, its programs trusted, and the sample program running from the downloads with
// its two connections to the site it loads photos from.
void runSession(Desktop& desktop) {
    for (const auto& [id, path] : qv::tools::desktopSession()) {
        desktop.run(id, path);
        if (path != qv::tools::kOwnPath) {
            desktop.trust(path);
        }
    }
    desktop.install(kSamplePath, sampleFile(false));
    desktop.run(kSampleId, kSamplePath);
    desktop.connect(kSampleId, 50312, "203.0.113.40", 443, qv::TcpState::Established);
    desktop.connect(kSampleId, 50318, "203.0.113.40", 443, qv::TcpState::TimeWait);
}

class Writer {
public:
    explicit Writer(const QDir& folder)
        : m_folder(folder) {}

    void save(int number, const QString& caption, Page& page) {
        const QString path = m_folder.filePath(QStringLiteral("page%1.png").arg(number));
        if (!page.drawCaption(caption)) {
            QTextStream(stderr) << "make_tour_pages: the caption of " << path << " needs more than its band"
                                << Qt::endl;
            m_failed = true;
        }
        m_failed |= !qv::tools::savePicture(page.finish(), path, "make_tour_pages");
    }

    bool failed() const { return m_failed; }

private:
    QDir m_folder;
    bool m_failed = false;
};

Task mainTask() {
    return {qv::pictures::programIcon(), QStringLiteral("Quorvane")};
}

// The main window, framed, in the middle of the desktop, as large as the desktop lets it be.
void drawMainWindow(Page& page, qv::ui::MainWindow& window, const QRect& area) {
    QRect place(QPoint(), fittedClient(area, window.size()));
    place.moveCenter(area.center() + QPoint(0, kTitleBarHeight / 2));
    drawWindow(page.painter(), window.grab().toImage(), place, window.windowTitle(), window.windowIcon());
}

// A page of the main window alone on the desktop, the monitor its only task.
void saveWindowPage(Writer& out, int number, QTime clock, qv::ui::MainWindow& window,
                    const QString& caption) {
    Page page(kPageHeight, clock, {mainTask()});
    drawMainWindow(page, window, page.desktop());
    out.save(number, caption, page);
}

// 1 to 3: the sample program starts and its alert comes up; a click on the alert, one on the program's
// row, then "Trust This" and the rescan it asks for.
void trustPages(Writer& out, qv::app::Prompter& prompter) {
    Desktop desktop(prompter, QTime(14, 31, 48));
    runSession(desktop);
    desktop.start();
    {
        const QIcon sampleIcon(landscape(QSize(16, 16)));
        Page page(kPageHeight, QTime(14, 31), {{sampleIcon, QStringLiteral("Photo Resizer")}});
        const QRect area = page.desktop();
        const QImage sample = photoResizerClient();
        QRect samplePlace(QPoint(), sample.size());
        samplePlace.moveTopLeft(area.topLeft() +
                                QPoint(4 * kDesktopMargin, 3 * kDesktopMargin + kTitleBarHeight));
        drawWindow(page.painter(), sample, samplePlace, QStringLiteral("Photo Resizer"), sampleIcon);
        qv::ui::AlertPopup& popup = Desktop::alert();
        const double scale = double(area.height() - 2 * kDesktopMargin) / popup.height();
        QRect place = scaledPlace(popup.size(), scale);
        place.moveBottomRight(area.bottomRight() - QPoint(kDesktopMargin + 6, kDesktopMargin));
        drawMasked(page.painter(), popup, place);
        out.save(1, QStringLiteral("Quorvane alerts you when new applications run."), page);
    }

    qv::tools::clickLink(Desktop::alert(), qv::ui::objectName(qv::ui::AlertRole::Open));
    desktop.clickRow(kSamplePath);
    saveWindowPage(out, 2, QTime(14, 32), desktop.window(),
                   QStringLiteral("You can trust, unload or delete running programs. This example program is "
                                  "not a virus, so you can trust it."));

    desktop.setTime(QTime(14, 32, 40));
    qv::tools::clickLink(desktop.window(), qv::ui::objectName(qv::ui::MainRole::TrustThis));
    desktop.rescan();
    desktop.expectRow(qv::RowIcon::Trusted, kSamplePath);
    saveWindowPage(out, 3, QTime(14, 32), desktop.window(),
                   QStringLiteral("The program is now in your trusted list."));
}

// 4: the sample file in a hex editor, one byte changed.
void editorPage(Writer& out) {
    const QIcon editorIcon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    Page page(kPageHeight, QTime(14, 35), {mainTask(), {editorIcon, QStringLiteral("Hex Editor")}});
    const QImage editor = hexEditorClient();
    QRect place(QPoint(), editor.size());
    place.moveCenter(page.desktop().center() + QPoint(0, kTitleBarHeight / 2));
    drawWindow(page.painter(), editor, place, QStringLiteral("photo-resizer \u2014 Hex Editor"), editorIcon);
    out.save(4,
             QStringLiteral("Suppose a worm or trojan modifies the program. Here the sample file was changed "
                            "with a hex editor."),
             page);
}

// 5: the trusted program as the hex editor left it: the monitor's alert, and its main window in Warning.
void changedPage(Writer& out, qv::app::Prompter& prompter) {
    Desktop desktop(prompter, QTime(14, 36, 5));
    runSession(desktop);
    desktop.trust(kSamplePath);
    desktop.install(kSamplePath, sampleFile(true));
    desktop.start();
    qv::ui::AlertPopup& popup = Desktop::alert();
    desktop.showWindow();
    Page page(kFifthPageHeight, QTime(14, 36), {mainTask()});
    qv::ui::MainWindow& window = desktop.window();
    const QRect area = page.desktop();
    const QSize client = fittedClient(area, window.size());
    const double scale = double(client.width()) / window.width();
    QRect popupPlace = scaledPlace(popup.size(), scale);
    popupPlace.moveBottomRight(area.bottomRight() - QPoint(kDesktopMargin + 6, kDesktopMargin));
    // The window in the middle of what the alert leaves.
    QRect windowArea = area;
    windowArea.setRight(popupPlace.left() - 1);
    drawMainWindow(page, window, windowArea);
    drawMasked(page.painter(), popup, popupPlace);
    out.save(5,
             QStringLiteral("The change is detected. You can unload the infected program and install a fresh "
                            "copy of it."),
             page);
}

// 6: a program named as a system program that runs from a user's folder, and its panel.
void impostorPage(Writer& out, qv::app::Prompter& prompter) {
    Desktop desktop(prompter, QTime(14, 41, 12));
    runSession(desktop);
    desktop.trust(kSamplePath);
    desktop.run(kFakeSystemId, kFakeSystemPath);
    desktop.connect(kFakeSystemId, 41822, "198.51.100.77", 6667, qv::TcpState::Established);
    desktop.connect(kFakeSystemId, 41836, "198.51.100.77", 443, qv::TcpState::Established);
    desktop.connect(kFakeSystemId, 41840, "192.0.2.15", 8080, qv::TcpState::SynSent);
    desktop.start();
    desktop.showWindow();
    desktop.clickRow(kFakeSystemPath);
    saveWindowPage(
        out, 6, QTime(14, 41), desktop.window(),
        QStringLiteral("Unauthorized programs that may be spyware, trojans or viruses are detected. "
                       "This one is not a system process: delete it."));
}

// The monitor's windows come from monitors started on a desktop in the state they show, and from what
// the user does in them.
bool makePages(const QDir& folder, qv::app::Prompter& prompter) {
    Writer out(folder);
    trustPages(out, prompter);
    editorPage(out);
    changedPage(out, prompter);
    impostorPage(out, prompter);
    return !out.failed();
}

} // namespace

int main(int argc, char** argv) {
    return qv::tools::runTool(argc, argv, "make_tour_pages", makePages);
}
