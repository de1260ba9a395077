// Makes the README's pictures from the program's own windows, filled as the running monitor fills them
// after a scan. Run on the offscreen platform by tools/make_pictures.sh:
//   make_screenshots <output folder>

#include "picture_tool.h"
#include "ui/main_window.h"
#include "ui/message_time.h"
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

using qv::tools::row;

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
std::vector<std::string> unknownPaths() {
    return {std::begin(kUnknownPaths), std::end(kUnknownPaths)};
}

// The paths as the scan's note joins them.
std::string unknownList() {
    std::string list;
    for (const std::string& path : unknownPaths()) {
        list += (list.empty() ? "" : "\r\n\r\n") + path;
    }
    return list;
}

// The message box's text as the monitor writes it: the time, a blank line, the note.
QString note(const std::string& text) {
    return qv::ui::messageTime(kScanTime) + QStringLiteral("\n\n") +
           qv::ui::shownText(text, qv::ui::LineBreaks::CrLf);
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

// Saves the pictures into one folder, noting whether any failed.
class Writer {
public:
    explicit Writer(const QDir& folder)
        : m_folder(folder) {}

    void save(const QString& name, const QImage& image) {
        m_failed |= !qv::tools::savePicture(image, m_folder.filePath(name), "make_screenshots");
    }
    void save(const QString& name, QWidget& widget) { save(name, widget.grab().toImage()); }

    bool failed() const { return m_failed; }

private:
    QDir m_folder;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(qv::tools::quietOffscreenNotes);
    QApplication application(argc, argv);
    const auto folder = qv::tools::outputFolder(argc, argv, "make_screenshots");
    if (!folder) {
        return 2;
    }
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Writer out(*folder);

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
        auto popup = qv::tools::alertPopup(unknownPaths(), qv::AlertPicture::Information);
        out.save(QStringLiteral("alert-unknown.png"), *popup);
        out.save(QStringLiteral("alert-unknown-desktop.png"), onDesktop(*popup));
    }
    {
        auto popup = qv::tools::alertPopup({kChangedPath}, qv::AlertPicture::Changed);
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
