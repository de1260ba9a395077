#pragma once

#include <QString>
#include <ostream>

// Readable failures for Qt's text type; beside it, where the test framework looks for it.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
