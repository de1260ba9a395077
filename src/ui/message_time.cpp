#include "ui/message_time.h"

#include <vector>

namespace qv::ui {
namespace {

// A piece of a format: quoted text, a time zone field, or another character.
struct Piece {
    QString text;
    bool quoted = false;
    bool zone = false;
};

std::vector<Piece> pieces(const QString& format) {
    std::vector<Piece> result;
    const qsizetype size = format.size();
    for (qsizetype at = 0; at < size;) {
        Piece piece;
        qsizetype end = at + 1;
        if (format[at] == QLatin1Char('\'')) {
            // Quoted text runs to the next lone quote; two quotes in it stand for one.
            while (end < size && !(format[end] == QLatin1Char('\'') &&
                                   (end + 1 == size || format[end + 1] != QLatin1Char('\'')))) {
                end += format[end] == QLatin1Char('\'') ? 2 : 1;
            }
            end = std::min(end + 1, size);
            piece.quoted = true;
        } else if (format[at] == QLatin1Char('t')) {
            while (end < size && format[end] == QLatin1Char('t')) {
                ++end;
            }
            piece.zone = true;
        }
        piece.text = format.mid(at, end - at);
        result.push_back(piece);
        at = end;
    }
    return result;
}

bool is(const Piece& piece, const auto& test) {
    return !piece.quoted && !piece.zone && piece.text.size() == 1 && test(piece.text[0]);
}

bool blank(const Piece& piece) {
    return is(piece, [](QChar c) { return c.isSpace(); });
}

bool separator(const Piece& piece) {
    return is(piece, [](QChar c) {
        return c.isSpace() || c == QLatin1Char(',') || c == QChar(0x060C) || c == QChar(0xFF0C);
    });
}

// The closing bracket for an opening one, or a null character.
QChar closing(const Piece& piece) {
    static const std::pair<char16_t, char16_t> kBrackets[] = {
        {u'(', u')'}, {u'[', u']'}, {u'\uFF08', u'\uFF09'}};
    if (!piece.quoted && !piece.zone && piece.text.size() == 1) {
        for (const auto& [open, close] : kBrackets) {
            if (piece.text[0] == QChar(open)) {
                return QChar(close);
            }
        }
    }
    return {};
}

} // namespace

QString withoutTimeZone(const QString& format) {
    std::vector<Piece> all = pieces(format);
    for (std::size_t zone = 0; zone < all.size();) {
        if (!all[zone].zone) {
            ++zone;
            continue;
        }
        // [first, last) is what goes: the zone, the brackets around it, and the separator before it,
        // or the one after it where it starts the format.
        std::size_t first = zone;
        std::size_t last = zone + 1;
        std::size_t open = first;
        while (open > 0 && blank(all[open - 1])) {
            --open;
        }
        std::size_t close = last;
        while (close < all.size() && blank(all[close])) {
            ++close;
        }
        if (open > 0 && close < all.size() && !closing(all[open - 1]).isNull() &&
            all[close].text == QString(closing(all[open - 1]))) {
            first = open - 1;
            last = close + 1;
        }
        std::size_t before = first;
        while (before > 0 && separator(all[before - 1])) {
            --before;
        }
        if (before > 0) {
            first = before;
        } else {
            first = 0;
            while (last < all.size() && separator(all[last])) {
                ++last;
            }
        }
        all.erase(all.begin() + static_cast<std::ptrdiff_t>(first),
                  all.begin() + static_cast<std::ptrdiff_t>(last));
        zone = first;
    }
    QString result;
    for (const Piece& piece : all) {
        result += piece.text;
    }
    return result;
}

QString messageTime(const QTime& time, const QLocale& locale) {
    return locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

} // namespace qv::ui
