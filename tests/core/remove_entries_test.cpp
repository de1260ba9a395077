/*
 * Checks that removeThese, given the trusted list, an event log and the programs to drop, removes
 * them one by one and records a history entry for each with its outcome. A failed write stops one
 * program's removal without undoing earlier ones.
 */
#include "support/program_folder.h"
#include "trust/remove_entries.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// ProgramFolder supplies the list, the fake files and helpers such as setList and listText;
// history collects what removeThese logs.
class RemoveTheseTest : public testing::Test, public test::ProgramFolder {
protected:
    test::FakeEventLog history;
};

TEST_F(RemoveTheseTest, EachEntryGoesToTheHistoryWithItsOutcome) {
    setList("/usr/bin/bash\r\n/usr/bin/zsh\r\n/usr/bin/fish\r\n");
    // The first write succeeds and the second fails, so bash's removal lands while zsh stays in
    // the list.
    files.writesBeforeFailure = 1;
    const auto note = removeThese(list, history, {"/usr/bin/bash", "/usr/bin/zsh"});
    EXPECT_EQ(listText(), "/usr/bin/zsh\r\n/usr/bin/fish\r\n");
    // The returned note is set here and names the program that failed together with the reason.
    ASSERT_TRUE(note);
    const std::string reason = "the trusted list could not be written (No space left on device)";
    EXPECT_EQ(*note, "/usr/bin/zsh not removed from trusted list: " + reason);

    // One entry per requested program: a success is logged at Info with QV_RESULT "done".
    ASSERT_EQ(history.entries.size(), 2u);
    EXPECT_EQ(history.entries[0].priority, LogPriority::Info);
    EXPECT_EQ(history.entries[0].message, "Remove these: /usr/bin/bash removed from trusted list");
    EXPECT_EQ(history.entries[0].fields, (LogEntry::Fields{{"QV_EVENT", "action"},
                                                           {"QV_ACTION", "remove"},
                                                           {"QV_PROGRAM", "/usr/bin/bash"},
                                                           {"QV_RESULT", "done"}}));
    // A failure is logged at Warning with QV_RESULT "failed" and a QV_REASON field holding the
    // same reason as the note.
    EXPECT_EQ(history.entries[1].priority, LogPriority::Warning);
    EXPECT_EQ(history.entries[1].message,
              "Remove these: /usr/bin/zsh not removed from trusted list: " + reason);
    EXPECT_EQ(history.entries[1].fields, (LogEntry::Fields{{"QV_EVENT", "action"},
                                                           {"QV_ACTION", "remove"},
                                                           {"QV_PROGRAM", "/usr/bin/zsh"},
                                                           {"QV_RESULT", "failed"},
                                                           {"QV_REASON", reason}}));
}

} // namespace
} // namespace qv
