// Makes the README's pictures from the program's own windows, filled as the running monitor fills them
// after a scan. Run on the offscreen platform by tools/make_pictures.sh:
//   make_screenshots <output folder>

#include "offscreen_notes.h"
#include "scan/scan.h"
#include "scan/verdict.h"
#include "ui/alert_popup.h"
#include "ui/main_window.h"
#include "ui/tray.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTextStream>
#include <QTime>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using qv::ProcessRow;
using qv::RowIcon;
using qv::Verdict;

// The time of every message: fixed, as main() fixes the locale, so that the pictures change only when
// the windows do.
const QTime kScanTime(14, 32, 7);
// A plain desktop behind the popup, dark enough for its light corners to stand out.
const QColor kDesktop(0x3a, 0x6e, 0xa5);
constexpr int kDesktopMargin = 24;

ProcessRow row(qv::ProcessId id, const char* path, RowIcon icon = RowIcon::Trusted) {
    const std::string full(path);
    ProcessRow made;
    made.id = id;
    made.image.name = full.substr(full.rfind('/') + 1);
    made.image.path = full;
    made.icon = icon;
    return made;
}

const char* const kOwnPath = "/usr/local/bin/qvmon";

// A desktop session as the system lists it, in the order of the ids.
std::vector<ProcessRow> trustedRows() {
    return {
        row(1187, "/usr/lib/systemd/systemd"),
        row(1203, "/usr/bin/pipewire"),
        row(1219, "/usr/bin/dbus-daemon"),
        row(1254, "/usr/lib/xorg/Xorg"),
        row(1301, "/usr/bin/gnome-shell"),
        row(1388, "/usr/libexec/gnome-terminal-server"),
        row(1402, "/usr/bin/bash"),
        row(1466, kOwnPath),
        row(1530, "/usr/bin/nautilus"),
        row(2214, "/usr/lib/firefox-esr/firefox-esr"),
        row(2290, "/usr/lib/firefox-esr/firefox-esr"),
    };
}

const char* const kChangedPath = "/usr/bin/vlc";

// The trusted list's lines, in the order they were trusted: the session's programs and the player
// that has changed since. The monitor itself needs no line.
std::vector<std::string> trustedPaths() {
    std::vector<std::string> paths;
    for (const ProcessRow& trusted : trustedRows()) {
        const std::string& path = trusted.image.path;
        if (path != kOwnPath && std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    paths.emplace_back(kChangedPath);
    return paths;
}

const char* const kUnknownPaths[] = {
    "/home/user/Downloads/setup-helper",
    "/home/user/Downloads/free-converter/fconv",
    "/home/user/Downloads/update.bin",
};

std::vector<ProcessRow> withUnknown(std::vector<ProcessRow> rows) {
    qv::ProcessId id = 3105;
    for (const char* path : kUnknownPaths) {
        rows.push_back(row(id, path, RowIcon::Unknown));
        id += 37;
    }
    return rows;
}

std::vector<ProcessRow> withChanged(std::vector<ProcessRow> rows) {
    rows.push_back(row(2871, kChangedPath, RowIcon::Changed));
    return rows;
}

// The scanner's list of paths: two CR LF pairs between them.
std::string unknownList() {
    std::string list;
    for (const char* path : kUnknownPaths) {
        list += (list.empty() ? "" : "\r\n\r\n") + std::string(path);
    }
    return list;
}

// As the monitor puts system text into labels: CR LF becomes a line break.
QString forDisplay(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The message box's text as the monitor writes it: the time, a blank line, the note.
QString note(const std::string& text) {
    return QLocale().toString(kScanTime, QLocale::LongFormat) + QStringLiteral("\n\n") + forDisplay(text);
}

// The start-up steps that shape the window, then one scan's rows and verdict.
std::unique_ptr<qv::ui::MainWindow> mainWindow(const std::vector<ProcessRow>& rows, Verdict verdict,
                                               const std::string& message) {
    auto window = std::make_unique<qv::ui::MainWindow>();
    window->setWebAddress(QStringLiteral("file:///usr/local/share/doc/Quorvane/README.md"));
    window->adjustLayout();
    window->setMessage(note("Quorvane started\r\nLoading Trusted applications list .."));
    window->styleMessageBox();
    window->time1();
    window->hidedialog();
    window->showRows(rows);
    if (!message.empty()) {
        window->setMessage(note(message));
    }
    window->showLook(qv::verdictLook(verdict));
    window->blendMessageBox();
    window->showMainWindow();
    QApplication::processEvents();
    return window;
}

std::unique_ptr<qv::ui::AlertPopup> alertPopup(const std::string& list, const std::string& title,
                                               const std::string& advice, qv::AlertPicture picture) {
    auto popup = std::make_unique<qv::ui::AlertPopup>();
    popup->setAttribute(Qt::WA_DeleteOnClose, false);
    popup->help(forDisplay(list), forDisplay(title), forDisplay(advice));
    popup->warn(picture);
    popup->show();
    QApplication::processEvents();
    return popup;
}

// The popup as it stands on a desktop: the window system cuts it to its mask, which grab() ignores.
QImage onDesktop(QWidget& widget) {
    const QPixmap drawn = widget.grab();
    QImage image(drawn.size() + QSize(2 * kDesktopMargin, 2 * kDesktopMargin), QImage::Format_RGB32);
    image.fill(kDesktop);
    QPainter painter(&image);
    painter.translate(kDesktopMargin, kDesktopMargin);
    painter.setClipRegion(widget.mask().isEmpty() ? QRegion(widget.rect()) : widget.mask());
    painter.drawPixmap(0, 0, drawn);
    return image;
}

// A menu as popup() lays it out; the offscreen platform shows it like any other window.
QPixmap menuPicture(QMenu& menu) {
    menu.popup(QPoint(40, 40));
    QApplication::processEvents();
    const QPixmap drawn = menu.grab();
    menu.hide();
    return drawn;
}

class Writer {
public:
    explicit Writer(const QString& folder)
        : m_folder(folder) {}

    void save(const QString& name, const QImage& image) {
        const QString path = m_folder.filePath(name);
        // PNG's quality is its compression: 0 packs tightest.
        if (image.save(path, "PNG", 0)) {
            QTextStream(stdout) << path << Qt::endl;
        } else {
            QTextStream(stderr) << "make_screenshots: cannot write " << path << Qt::endl;
            m_failed = true;
        }
    }
    void save(const QString& name, QWidget& widget) { save(name, widget.grab().toImage()); }

    bool failed() const { return m_failed; }

private:
    QDir m_folder;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(qv::ui::quietOffscreenNotes);
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_screenshots <output folder>\n");
        return 2;
    }
    const QString folder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make_screenshots: cannot make %s\n", argv[1]);
        return 1;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Writer out(folder);

    const std::string unknownNote = "Unknown application(s) detected. " + unknownList();
    const std::string changedNote = std::string("WARNING Application Changed ") + kChangedPath;

    out.save(QStringLiteral("main-safe.png"), *mainWindow(trustedRows(), Verdict::Safe, {}));
    out.save(QStringLiteral("main-information.png"),
             *mainWindow(withUnknown(trustedRows()), Verdict::Information, unknownNote));
    out.save(QStringLiteral("main-warning.png"),
             *mainWindow(withChanged(trustedRows()), Verdict::Warning, changedNote));

    // Both kinds found: the window ends in Warning and the message box keeps the unknown programs.
    const auto everything = withChanged(withUnknown(trustedRows()));
    {
        auto window = mainWindow(everything, Verdict::Warning, unknownNote);
        qv::ui::MainWindow* shown = window.get();
        QObject::connect(shown, &qv::ui::MainWindow::programsShown, shown, [shown] {
            shown->prepareTrustedList();
            for (const std::string& path : trustedPaths()) {
                shown->addTrustedEntry(path);
            }
        });
        window->clickProgramsTab();
        QApplication::processEvents();
        out.save(QStringLiteral("main-programs.png"), *window);
    }
    {
        auto window = mainWindow(everything, Verdict::Warning, unknownNote);
        window->clickUpdatesTab();
        QApplication::processEvents();
        out.save(QStringLiteral("main-updates.png"), *window);
    }

    {
        auto popup = alertPopup(unknownList(), "Unknown application(s) detected.",
                                "You can trust these application(s) or unload/remove them permanently",
                                qv::AlertPicture::Information);
        out.save(QStringLiteral("alert-unknown.png"), *popup);
        out.save(QStringLiteral("alert-unknown-desktop.png"), onDesktop(*popup));
    }
    {
        auto popup =
            alertPopup(kChangedPath, "Application(s) Changed",
                       "If you have updated these application(s), you can trust them, or you may unload them",
                       qv::AlertPicture::Changed);
        out.save(QStringLiteral("alert-changed.png"), *popup);
        out.save(QStringLiteral("alert-changed-desktop.png"), onDesktop(*popup));
    }

    qv::ui::HiddenMenus menus;
    // No saved level yet: the monitor starts on High.
    menus.choose(qv::ui::HiddenMenus::Level::High);
    out.save(QStringLiteral("menu-tray.png"), menuPicture(*menus.trayMenu()).toImage());
    out.save(QStringLiteral("menu-refresh.png"), menuPicture(*menus.refreshMenu()).toImage());

    return out.failed() ? 1 : 0;
}
