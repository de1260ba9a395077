#pragma once

#include "base/twips.h"
#include "scan/verdict.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QString>
#include <cstdint>

class QWidget;

namespace qv::ui {

// Left, Top, Width, Height in twips.
constexpr QRect twips(int left, int top, int width, int height) {
    return QRect(pixels(left), pixels(top), pixels(width), pixels(height));
}

// Colours are 0xBBGGRR numbers, red in the low byte, which hover() counts on.
using Colour = std::uint32_t;

constexpr Colour kSafeColour = 10480849;        // light green: 209, 236, 159
constexpr Colour kInformationColour = 10812927; // pale yellow: 255, 253, 164
constexpr Colour kWarningColour = 1323516;      // red-orange: 252, 49, 20
// The text of the links beside the main ones and of the lists.
constexpr Colour kDarkGrey = 0x404040;

// The bottom bar's, the side bar's and the unselected tabs' colour for a verdict.
constexpr Colour verdictColour(Verdict verdict) {
    switch (verdict) {
    case Verdict::Information:
        return kInformationColour;
    case Verdict::Warning:
        return kWarningColour;
    case Verdict::Safe:
        break;
    }
    return kSafeColour;
}

// The colour of a tab under the mouse: plain subtraction on the number, so it is the red part that
// changes.
constexpr Colour hover(Colour colour) {
    return colour - 15;
}

// A colour number as Qt takes it.
inline QColor colourOf(Colour bgr) {
    return QColor(static_cast<int>(bgr & 0xff), static_cast<int>((bgr >> 8) & 0xff),
                  static_cast<int>((bgr >> 16) & 0xff));
}

inline Colour colourNumber(const QColor& colour) {
    return static_cast<Colour>(colour.red()) | static_cast<Colour>(colour.green()) << 8 |
           static_cast<Colour>(colour.blue()) << 16;
}

// Gives `widget` its own colour for `role`; the other roles stay as it inherits them.
void setColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour);

// The faces the windows ask for; formFont draws each with a free font of its shape.
enum class Face { Arial, MsSansSerif, Verdana, FranklinGothicMedium };

// A font of `points` points, in pixels at 96 dots per inch, so that texts fit the places laid out
// in twips whatever the screen's resolution.
QFont formFont(Face face, double points, bool bold = false);

} // namespace qv::ui
