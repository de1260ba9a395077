#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

namespace qv::ui {

// The time before each message: the locale's long time format, without the time zone that Qt's long
// format carries (a message tells the local time of day).
QString messageTime(const QTime& time, const QLocale& locale = QLocale());

// A QLocale time format without its time zone fields: with brackets that held nothing else, and with
// the blanks or comma that set the zone off from the rest. Quoted text stays as it is.
QString withoutTimeZone(const QString& format);

} // namespace qv::ui
