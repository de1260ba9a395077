#pragma once

#include "scan/scan.h"

#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class Verdict { Safe, Information, Warning };

enum class StatusPicture { Tick, Cross };
// The alert popup's picture: the information sign for unknown programs, the cross for changed ones.
enum class AlertPicture { Information, Changed };

// How the main window looks for a verdict.
struct VerdictLook {
    Verdict banner;        // which of the three banners, and the window's colours
    const char* title;     // the heading
    const char* status;    // the status line
    StatusPicture picture; // the picture beside the status line
};

VerdictLook verdictLook(Verdict verdict);

// A caption followed by programs, each as the user knows them, a blank line between two.
struct ProgramsText {
    const char* caption = "";
    std::vector<std::string> programs;
};

// The alert popup's content.
struct Alert {
    std::vector<std::string> programs;
    const char* title = "";
    const char* advice = ""; // the tool tip of the list and of its link
    AlertPicture picture = AlertPicture::Information;
};

// What the window, the tray and the alert show after a scan.
struct VerdictNotice {
    Verdict verdict = Verdict::Safe;
    ProgramsText trayTip;
    // The message box's new text, its parts a blank line apart; none leaves the one it shows.
    std::vector<ProgramsText> message;
    // The popup, shown unless the main window is; none closes it.
    std::optional<Alert> alert;
};

// The verdict on what a scan found. Changed programs win over unknown ones everywhere but in the
// message box, which names the unknown ones: it is what the user acts on first. Programs that ran and
// ended are told in the message box and the alert, each after what runs, and leave the verdict, the
// look and the tray's tip to the running ones.
VerdictNotice verdictOn(const ScanResult& result);

// The programs that ran and ended that the message box and the alert go on telling until the user has
// seen them: the next scans of a busy machine would otherwise wipe them out within a second, and they
// have no row to be found by. The most recent ones are kept; the journal has them all.
class EndedUntilSeen {
public:
    static constexpr std::size_t kKept = 20;

    // The notice on a scan's result, telling after what it finds running the programs that ran and ended
    // since the user last saw them. The message box is told again only when the scan finds something.
    VerdictNotice notice(const ScanResult& result);
    // The user saw them: the alert was closed or clicked, or the main window was shown.
    void seen();

    const std::vector<EndedRun>& unseen() const { return m_unseen; }

private:
    std::vector<EndedRun> m_unseen; // oldest first
    std::size_t m_dropped = 0;      // the older ones let go beyond kKept
};

} // namespace qv
