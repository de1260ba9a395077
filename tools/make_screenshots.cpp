// Makes the README's pictures from a real monitor's windows: it runs over a desktop session of
// fakes, scans, and shows its verdict. Run on the offscreen platform by tools/make_pictures.sh:
//   make_screenshots <output folder>

#include "picture_tool.h"
#include "ui/main_window.h"
#include "ui/tray.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QTime>
#include <string>

namespace {

using qv::tools::Desktop;

// The time of every message: fixed, as main() fixes the locale, so that the pictures change only when
// the windows do.
const QTime kScanTime(14, 32, 7);
// A plain desktop behind the popup, dark enough for its light corners to stand out.
const QColor kDesktop(0x3a, 0x6e, 0xa5);
constexpr int kDesktopMargin = 24;

const std::string kPlayerPath = "/usr/bin/vlc";

const char* const kUnknownPaths[] = {
    "/home/user/Downloads/setup-helper",
    "/home/user/Downloads/free-converter/fconv",
    "/home/user/Downloads/update.bin",
};

// The desktop session with a second browser process, every program trusted in the order of the ids
// and the player, which does not run, last.
void runSession(Desktop& desktop) {
    auto session = qv::tools::desktopSession();
    session.emplace_back(2290, "/usr/lib/firefox-esr/firefox-esr");
    for (const auto& [id, path] : session) {
        desktop.run(id, path);
        if (path != qv::tools::kOwnPath) {
            desktop.trust(path);
        }
    }
    desktop.install(kPlayerPath, "the player as it was trusted");
    desktop.trust(kPlayerPath);
}

// Three programs that no one trusted start from the downloads.
void startDownloads(Desktop& desktop) {
    qv::ProcessId id = 3105;
    for (const char* path : kUnknownPaths) {
        desktop.run(id, path);
        id += 37;
    }
}

// The player runs, and its file is no longer the one trusted.
void changePlayer(Desktop& desktop) {
    desktop.run(2871, kPlayerPath);
    desktop.install(kPlayerPath, "the player as something changed it");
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
    // The alert alone and on a desktop.
    void saveAlert(const QString& name, QWidget& popup) {
        save(name + QStringLiteral(".png"), popup);
        save(name + QStringLiteral("-desktop.png"), onDesktop(popup));
    }

    bool failed() const { return m_failed; }

private:
    QDir m_folder;
    bool m_failed = false;
};

// The alert as it comes up for what `happen` did on the desktop session, then the main window in the
// verdict.
void saveVerdict(Writer& out, qv::app::Prompter& prompter, void (*happen)(Desktop&), const QString& alert,
                 const QString& window) {
    Desktop desktop(prompter, kScanTime);
    runSession(desktop);
    happen(desktop);
    desktop.start();
    out.saveAlert(alert, Desktop::alert());
    desktop.showWindow();
    out.save(window, desktop.window());
}

// Each picture from a monitor started on a desktop in the state it shows: it scans, shows its verdict,
// and its window comes up from the tray icon.
bool makePictures(const QDir& folder, qv::app::Prompter& prompter) {
    Writer out(folder);
    {
        Desktop desktop(prompter, kScanTime);
        runSession(desktop);
        qv::ui::QtMonitor& monitor = desktop.start();
        desktop.showWindow();
        out.save(QStringLiteral("main-safe.png"), desktop.window());
        // No saved level yet: the monitor starts on High.
        out.save(QStringLiteral("menu-tray.png"), menuPicture(*monitor.menus().trayMenu()).toImage());
        out.save(QStringLiteral("menu-refresh.png"), menuPicture(*monitor.menus().refreshMenu()).toImage());
    }
    saveVerdict(out, prompter, startDownloads, QStringLiteral("alert-unknown"),
                QStringLiteral("main-information.png"));
    saveVerdict(out, prompter, changePlayer, QStringLiteral("alert-changed"),
                QStringLiteral("main-warning.png"));
    // Both kinds found: the window ends in Warning and the message box keeps the unknown programs.
    {
        Desktop desktop(prompter, kScanTime);
        runSession(desktop);
        startDownloads(desktop);
        changePlayer(desktop);
        desktop.start();
        desktop.showWindow();
        desktop.window().clickProgramsTab();
        QApplication::processEvents();
        out.save(QStringLiteral("main-programs.png"), desktop.window());
        desktop.window().clickUpdatesTab();
        QApplication::processEvents();
        out.save(QStringLiteral("main-updates.png"), desktop.window());
    }
    return !out.failed();
}

} // namespace

int main(int argc, char** argv) {
    return qv::tools::runTool(argc, argv, "make_screenshots", makePictures);
}
