// Draws the program's icon into an icon theme's layout, for the install: FOLDER/SIZExSIZE/apps/NAME.png
// for each size given. The same drawing as the tray icon's, so the menu and the tray show one laptop.
//   make_icons FOLDER NAME SIZE...

#include "ui/pictures.h"

#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_icons FOLDER NAME SIZE...\n");
        return 2;
    }
    // Pixmaps need an application of the window system; the build runs this on the offscreen one.
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        char* end = nullptr;
        const long size = std::strtol(argv[i], &end, 10);
        if (end == argv[i] || *end != '\0' || size < 1 || size > 1024) {
            std::fprintf(stderr, "make_icons: %s is not a size in pixels\n", argv[i]);
            return 2;
        }
        const QString sizeFolder = QStringLiteral("%1/%2x%2/apps").arg(folder, QString::number(size));
        if (!QDir().mkpath(sizeFolder)) {
            std::fprintf(stderr, "make_icons: cannot make the folder %s\n", qPrintable(sizeFolder));
            return 1;
        }
        const QString file = QStringLiteral("%1/%2.png").arg(sizeFolder, name);
        QImageWriter writer(file, "png");
        if (!writer.write(qv::pictures::programPicture(int(size)).toImage())) {
            std::fprintf(stderr, "make_icons: cannot write %s: %s\n", qPrintable(file),
                         qPrintable(writer.errorString()));
            return 1;
        }
    }
    return 0;
}
