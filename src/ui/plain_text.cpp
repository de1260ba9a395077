#include "ui/plain_text.h"

#include "base/display_text.h"

#include <QFile>

namespace qv::ui {

QString shownText(std::string_view bytes, LineBreaks breaks) {
    if (breaks == LineBreaks::None) {
        return QString::fromStdString(displayText(bytes));
    }
    QString text;
    for (std::size_t end = bytes.find("\r\n"); end != std::string_view::npos; end = bytes.find("\r\n")) {
        text += shownText(bytes.substr(0, end)) + QLatin1Char('\n');
        bytes.remove_prefix(end + 2);
    }
    return text + shownText(bytes);
}

QString shownLines(const std::vector<std::string>& programs, const QString& gap) {
    QString text;
    for (const std::string& program : programs) {
        if (!text.isEmpty()) {
            text += gap;
        }
        text += shownText(program);
    }
    return text;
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
