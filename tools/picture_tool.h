#pragma once

// What both picture makers share: their command line and output, the rows they list, and the alert
// as the monitor fills it.

#include "scan/scan.h"
#include "scan/verdict.h"
#include "ui/alert_popup.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QString>
#include <QTextStream>
#include <QtGlobal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::tools {

// The offscreen platform notes every window-system request it cannot carry out (raise, masks,
// grabs); none of them changes what grab() draws.
inline void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// The folder the pictures go to, the one argument, made if need be; nothing after a usage or a
// folder problem was said.
inline std::optional<QDir> outputFolder(int argc, char** argv, const char* tool) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", tool);
        return std::nullopt;
    }
    const QString folder = QFile::decodeName(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot make %s\n", tool, argv[1]);
        return std::nullopt;
    }
    return QDir(folder);
}

// Writes `image` as PNG, packed tightest, and says where; false when it could not.
inline bool savePicture(const QImage& image, const QString& path, const char* tool) {
    if (image.save(path, "PNG", 0)) {
        QTextStream(stdout) << path << Qt::endl;
        return true;
    }
    QTextStream(stderr) << tool << ": cannot write " << path << Qt::endl;
    return false;
}

// A process row as a scan makes it.
inline ProcessRow row(ProcessId id, const std::string& path, RowIcon icon = RowIcon::Trusted) {
    ProcessRow made;
    made.id = id;
    made.image.name = path.substr(path.rfind('/') + 1);
    made.image.path = path;
    made.icon = icon;
    return made;
}

// The alert, up, as the monitor fills it for a scan that found `programs` unknown or changed.
inline std::unique_ptr<ui::AlertPopup> alertPopup(const std::vector<std::string>& programs,
                                                  AlertPicture kind) {
    ScanResult found;
    (kind == AlertPicture::Information ? found.unknown : found.changed) = programs;
    const Alert alert = *verdictOn(found).alert;
    auto popup = std::make_unique<ui::AlertPopup>();
    popup->setAttribute(Qt::WA_DeleteOnClose, false);
    popup->help(ui::shownLines(alert.programs), QString::fromLatin1(alert.title),
                QString::fromLatin1(alert.advice));
    popup->warn(alert.picture);
    popup->show();
    QApplication::processEvents();
    return popup;
}

} // namespace qv::tools
