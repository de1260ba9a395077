#include "ui/plain_text.h"

#include "base/display_text.h"

#include <QFile>

namespace qv::ui {

QString shownText(std::string_view bytes, LineBreaks breaks) {
    return QString::fromStdString(breaks == LineBreaks::None ? displayText(bytes) : displayLines(bytes));
}

QString filePath(std::string_view bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

QString plainTip(const QString& text) {
    // Tool tips have no text format: QToolTip, and the tray icon on an XEmbed tray, take a text for
    // markup when Qt::mightBeRichText finds a tag or "&lt;" in its first line, and a StatusNotifierItem
    // host gets the tip over D-Bus, as its title, which is plain by that protocol but which hosts built
    // on Qt may guess about the same way. Escaping would show "&lt;" wherever the text is taken as
    // plain. A word joiner (U+2060) after each "<" and "&" leaves neither a tag nor an entity in the
    // text and draws nothing, so every reader shows the same characters. Texts from the system never
    // hold one themselves: displayText escapes it.
    static const QString kJoiner(QChar(0x2060));
    QString tip;
    tip.reserve(text.size());
    for (const QChar c : text) {
        tip += c;
        if (c == QLatin1Char('<') || c == QLatin1Char('&')) {
            tip += kJoiner;
        }
    }
    return tip;
}

} // namespace qv::ui
