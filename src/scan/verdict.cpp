#include "scan/verdict.h"

namespace qv {

VerdictLook verdictLook(Verdict verdict) {
    switch (verdict) {
    case Verdict::Information:
        return {kInformationColour, Verdict::Information, "Quorvane - Information!", "Unknown application(s)",
                StatusPicture::Cross};
    case Verdict::Warning:
        return {kWarningColour, Verdict::Warning, "Quorvane - WARNING!", "WARNING! Application changed",
                StatusPicture::Cross};
    case Verdict::Safe:
        break;
    }
    return {kSafeColour, Verdict::Safe, "Quorvane - Safe", "All Application(s) trusted", StatusPicture::Tick};
}

void presentVerdict(ScanResults& results, VerdictDisplay& display) {
    if (!results.unknownFound && !results.changedFound) {
        display.systray("Quorvane - Safe");
        display.closeAlert();
        display.showLook(verdictLook(Verdict::Safe));
        return;
    }
    // When both were found the Warning steps follow the Information ones: the window ends in Warning,
    // the message box keeps the unknown programs.
    if (results.unknownFound) {
        display.shownote("Unknown application(s) detected. " + results.unknownList);
        if (!results.changedFound) {
            display.systray("Unknown application(s) " + results.unknownList);
        }
        display.help(results.unknownList, "Unknown application(s) detected.",
                     "You can trust these application(s) or unload/remove them permanently");
        display.showLook(verdictLook(Verdict::Information));
        display.warn(AlertPicture::Information);
        display.showAlertUnlessMainVisible();
        results.unknownFound = false;
    }
    if (results.changedFound) {
        display.systray("Changed application(s) " + results.changedList);
        display.help(results.changedList, "Application(s) Changed",
                     "If you have updated these application(s), you can trust them, or you may unload them");
        display.showLook(verdictLook(Verdict::Warning));
        display.warn(AlertPicture::Changed);
        display.showAlertUnlessMainVisible();
        results.changedFound = false;
    }
}

} // namespace qv
