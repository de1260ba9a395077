#pragma once

#include "scan/scan.h"

#include <cstdint>
#include <string>

namespace qv {

enum class Verdict { Safe, Information, Warning };

// Colours are 0xBBGGRR numbers, as the window's tables give them.
using Colour = std::uint32_t;

constexpr Colour kSafeColour = 10480849;        // light green: 209, 236, 159
constexpr Colour kInformationColour = 10812927; // pale yellow: 255, 253, 164
constexpr Colour kWarningColour = 1323516;      // red-orange: 252, 49, 20

// The colour of a tab under the mouse: plain subtraction on the number, so it is the red part that
// changes.
constexpr Colour hover(Colour colour) {
    return colour - 15;
}

enum class StatusPicture { Tick, Cross };
// The alert popup's picture: the information sign for unknown programs, the cross for changed ones.
enum class AlertPicture { Information = -1, Changed = 0 };

// How the main window looks for a verdict.
struct VerdictLook {
    Colour colour;         // the bottom bar, the side bar and the unselected tabs
    Verdict banner;        // which of the three banners
    const char* title;     // Label1
    const char* status;    // ssta
    StatusPicture picture; // simg
};

VerdictLook verdictLook(Verdict verdict);

// What the verdict display acts on. The window, the tray and the popup implement it; the order of
// the calls is the display's.
class VerdictDisplay {
public:
    virtual ~VerdictDisplay() = default;

    // The tray tip, with the main window's icon.
    virtual void systray(const std::string& tip) = 0;
    // Colours, banner, captions and status picture of the main window, then the tab colours.
    virtual void showLook(const VerdictLook& look) = 0;
    virtual void shownote(const std::string& text) = 0;
    // The alert popup's texts, made ready without showing it.
    virtual void help(const std::string& list, const std::string& title, const std::string& advice) = 0;
    virtual void warn(AlertPicture picture) = 0;
    // Shows the popup unless the main window is visible.
    virtual void showAlertUnlessMainVisible() = 0;
    virtual void closeAlert() = 0;
};

// Shows what a scan found: Safe, or the Information and then the Warning steps, whichever apply.
// Clears the found flags once shown.
void presentVerdict(ScanResults& results, VerdictDisplay& display);

} // namespace qv
