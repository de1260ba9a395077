#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace qv::ui {

// For the programs that render windows offscreen: that platform notes every window-system request it
// cannot carry out (raise, masks, grabs); none of them changes what grab() draws.
inline void quietOffscreenNotes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace qv::ui
