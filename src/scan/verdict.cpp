#include "scan/verdict.h"

namespace qv {

VerdictLook verdictLook(Verdict verdict) {
    switch (verdict) {
    case Verdict::Information:
        return {Verdict::Information, "Quorvane - Information!", "Unknown application(s)",
                StatusPicture::Cross};
    case Verdict::Warning:
        return {Verdict::Warning, "Quorvane - WARNING!", "WARNING! Application changed",
                StatusPicture::Cross};
    case Verdict::Safe:
        break;
    }
    return {Verdict::Safe, "Quorvane - Safe", "All Application(s) trusted", StatusPicture::Tick};
}

VerdictNotice verdictOn(const ScanResult& result) {
    VerdictNotice notice;
    if (result.unknown.empty() && result.changed.empty()) {
        notice.trayTip.caption = "Quorvane - Safe";
        return notice;
    }
    if (!result.changed.empty()) {
        notice.verdict = Verdict::Warning;
        notice.trayTip = {"Changed application(s) ", result.changed};
        notice.alert =
            Alert{result.changed, "Application(s) Changed",
                  "If you have updated these application(s), you can trust them, or you may unload them",
                  AlertPicture::Changed};
        // Each changed program has its warning; the box shows the last.
        notice.message = ProgramsText{"WARNING Application Changed ", {result.changed.back()}};
    } else {
        notice.verdict = Verdict::Information;
        notice.trayTip = {"Unknown application(s) ", result.unknown};
        notice.alert = Alert{result.unknown, "Unknown application(s) detected.",
                             "You can trust these application(s) or unload/remove them permanently",
                             AlertPicture::Information};
    }
    if (!result.unknown.empty()) {
        notice.message = ProgramsText{"Unknown application(s) detected. ", result.unknown};
    }
    return notice;
}

} // namespace qv
