#include "scan/verdict.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Writes down every call, in order, as one line each.
class RecordingDisplay final : public VerdictDisplay {
public:
    void systray(const std::string& tip) override { calls.push_back("systray " + tip); }
    void showLook(const VerdictLook& look) override { calls.push_back(std::string("look ") + look.title); }
    void shownote(const std::string& text) override { calls.push_back("shownote " + text); }
    void help(const std::string& list, const std::string& title, const std::string& advice) override {
        calls.push_back("help " + list + " | " + title + " | " + advice);
    }
    void warn(AlertPicture picture) override {
        calls.push_back("warn " + std::to_string(static_cast<int>(picture)));
    }
    void showAlertUnlessMainVisible() override { calls.push_back("show alert"); }
    void closeAlert() override { calls.push_back("close alert"); }

    std::vector<std::string> calls;
};

ScanResults found(bool unknown, bool changed) {
    ScanResults results;
    if (unknown) {
        results.unknownFound = true;
        results.unknownList = "/tmp/a\r\n\r\n/tmp/b";
    }
    if (changed) {
        results.changedFound = true;
        results.changedList = "/usr/bin/c";
    }
    return results;
}

const std::string kUnknownAdvice = "You can trust these application(s) or unload/remove them permanently";
const std::string kChangedAdvice =
    "If you have updated these application(s), you can trust them, or you may unload them";

struct VerdictCase {
    std::string name;
    bool unknown;
    bool changed;
    std::vector<std::string> calls;
};

class VerdictPresentation : public testing::TestWithParam<VerdictCase> {};

TEST_P(VerdictPresentation, ShowsTheStepsOfEachVerdictInOrderAndClearsTheFlags) {
    const VerdictCase& c = GetParam();
    ScanResults results = found(c.unknown, c.changed);
    RecordingDisplay display;
    presentVerdict(results, display);
    EXPECT_EQ(display.calls, c.calls);
    EXPECT_FALSE(results.unknownFound);
    EXPECT_FALSE(results.changedFound);
    // The lists stay until the next scan.
    EXPECT_EQ(results.unknownList, found(c.unknown, c.changed).unknownList);
    EXPECT_EQ(results.changedList, found(c.unknown, c.changed).changedList);
}

INSTANTIATE_TEST_SUITE_P(
    Verdicts, VerdictPresentation,
    testing::Values(
        VerdictCase{"Safe", false, false, {"systray Quorvane - Safe", "close alert", "look Quorvane - Safe"}},
        VerdictCase{"Information",
                    true,
                    false,
                    {"shownote Unknown application(s) detected. /tmp/a\r\n\r\n/tmp/b",
                     "systray Unknown application(s) /tmp/a\r\n\r\n/tmp/b",
                     "help /tmp/a\r\n\r\n/tmp/b | Unknown application(s) detected. | " + kUnknownAdvice,
                     "look Quorvane - Information!", "warn -1", "show alert"}},
        VerdictCase{"Warning",
                    false,
                    true,
                    {"systray Changed application(s) /usr/bin/c",
                     "help /usr/bin/c | Application(s) Changed | " + kChangedAdvice,
                     "look Quorvane - WARNING!", "warn 0", "show alert"}},
        // Information runs whole, without its tray tip, then Warning: the window, tray and popup end
        // on the changed programs, the message box on the unknown ones.
        VerdictCase{"Both",
                    true,
                    true,
                    {"shownote Unknown application(s) detected. /tmp/a\r\n\r\n/tmp/b",
                     "help /tmp/a\r\n\r\n/tmp/b | Unknown application(s) detected. | " + kUnknownAdvice,
                     "look Quorvane - Information!", "warn -1", "show alert",
                     "systray Changed application(s) /usr/bin/c",
                     "help /usr/bin/c | Application(s) Changed | " + kChangedAdvice,
                     "look Quorvane - WARNING!", "warn 0", "show alert"}}),
    [](const testing::TestParamInfo<VerdictCase>& param) { return param.param.name; });

TEST(VerdictLook, EachVerdictHasItsColourCaptionsAndPicture) {
    struct Expected {
        Verdict verdict;
        int red, green, blue;
        const char* title;
        const char* status;
        StatusPicture picture;
    };
    const Expected table[] = {
        {Verdict::Safe, 209, 236, 159, "Quorvane - Safe", "All Application(s) trusted", StatusPicture::Tick},
        {Verdict::Information, 255, 253, 164, "Quorvane - Information!", "Unknown application(s)",
         StatusPicture::Cross},
        {Verdict::Warning, 252, 49, 20, "Quorvane - WARNING!", "WARNING! Application changed",
         StatusPicture::Cross},
    };
    for (const Expected& e : table) {
        const VerdictLook look = verdictLook(e.verdict);
        EXPECT_EQ(look.colour & 0xff, static_cast<Colour>(e.red)) << e.title;
        EXPECT_EQ((look.colour >> 8) & 0xff, static_cast<Colour>(e.green)) << e.title;
        EXPECT_EQ(look.colour >> 16, static_cast<Colour>(e.blue)) << e.title;
        EXPECT_EQ(look.banner, e.verdict);
        EXPECT_STREQ(look.title, e.title);
        EXPECT_STREQ(look.status, e.status);
        EXPECT_EQ(look.picture, e.picture);
    }
}

TEST(VerdictLook, HoverTakesFifteenOffTheColourNumber) {
    EXPECT_EQ(hover(0x9FECD1), 0x9FECC2u); // red 209 becomes 194
    EXPECT_EQ(hover(kWarningColour), kWarningColour - 15);
}

} // namespace
} // namespace qv
