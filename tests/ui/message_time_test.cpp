#include "support/qt_print.h"
#include "ui/message_time.h"

#include <gtest/gtest.h>

namespace qv::ui {
namespace {

TEST(MessageTime, TheTimeZoneLeavesTheFormatWithWhatSetItOff) {
    const struct {
        const char* format;
        const char* without;
    } cases[] = {
        {"h:mm:ss AP t", "h:mm:ss AP"},
        {"HH:mm:ss t", "HH:mm:ss"},
        {"HH:mm:ss", "HH:mm:ss"},
        {"HH:mm:ss tttt", "HH:mm:ss"},
        // Brackets and a comma that held or set off the zone go with it.
        {"H:mm:ss (t)", "H:mm:ss"},
        {"APh:mm:ss [t]", "APh:mm:ss"},
        {"h:mm:ss AP, t", "h:mm:ss AP"},
        {"H:mm:ss ( t )", "H:mm:ss"},
        // A zone in front takes the blank after it.
        {"t HH:mm:ss", "HH:mm:ss"},
        {"t APh:mm:ss", "APh:mm:ss"},
        // Quoted text stays, a "t" in it too, and so do two quotes for one.
        {"'Klock' H.mm:ss (t)", "'Klock' H.mm:ss"},
        {"H:mm:ss '\xd1\x87'. t", "H:mm:ss '\xd1\x87'."},
        {"HH 'h' mm 'min' ss 's' t", "HH 'h' mm 'min' ss 's'"},
        {"HH:mm 'at' t", "HH:mm 'at'"},
        {"'t' HH:mm:ss", "'t' HH:mm:ss"},
        {"h 'o''clock' t", "h 'o''clock'"},
        {"h '(t)' mm", "h '(t)' mm"},
        {"'unclosed t", "'unclosed t"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(withoutTimeZone(QString::fromUtf8(c.format)), QString::fromUtf8(c.without)) << c.format;
    }
}

TEST(MessageTime, IsTheLocalesLongTimeWithoutTheZone) {
    const QTime time(16, 57, 35);
    const struct {
        QLocale locale;
        const char* shown;
    } cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "4:57:35 PM"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "16:57:35"},
        {QLocale(QLocale::German, QLocale::Germany), "16:57:35"},
        {QLocale(QLocale::Spanish, QLocale::Spain), "16:57:35"},
        {QLocale(QLocale::Chinese, QLocale::China), "16:57:35"},
        {QLocale(QLocale::Korean, QLocale::SouthKorea),
         "\xec\x98\xa4\xed\x9b\x84 4\xec\x8b\x9c 57\xeb\xb6\x84 35\xec\xb4\x88"},
        {QLocale(QLocale::Swedish, QLocale::Sweden), "16:57:35"},
        {QLocale::c(), "16:57:35"},
    };
    for (const auto& c : cases) {
        // Newer locale data puts a narrow no-break space before "PM".
        const QString shown = messageTime(time, c.locale).replace(QChar(0x202F), QLatin1Char(' '));
        EXPECT_EQ(shown, QString::fromUtf8(c.shown)) << c.locale.name().toStdString();
    }
}

} // namespace
} // namespace qv::ui
