#include "base/display_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(DisplayText, NothingFromTheSystemCanHideOrPassForSomethingElse) {
    struct Case {
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"/usr/bin/bash", "/usr/bin/bash"},
        {"", ""},
        // Markup is shown as written; the widgets keep it plain.
        {"/tmp/<b>x</b>", "/tmp/<b>x</b>"},
        {"/tmp/a &amp; b", "/tmp/a &amp; b"},
        {"/home/u/Bilder/Über größe", "/home/u/Bilder/Über größe"},
        {"/opt/日本語/ツール", "/opt/日本語/ツール"},
        // A line end inside a path would pass for a second path in a list.
        {"/tmp/x\r\n\r\n/usr/bin/bash", "/tmp/x\\x0d\\x0a\\x0d\\x0a/usr/bin/bash"},
        {std::string("/tmp/nul\0x", 10), "/tmp/nul\\x00x"},
        {"/tmp/\x1b[31mred", "/tmp/\\x1b[31mred"},
        {"/tmp/del\x7f", "/tmp/del\\x7f"},
        {"C:\\WINDOWS\\notepad.exe", "C:\\WINDOWS\\notepad.exe"},
        // Bytes that are no UTF-8, one escape each: stray, cut short, overlong, a surrogate, too large.
        {"/tmp/\xff\xfe", "/tmp/\\xff\\xfe"},
        {"/tmp/\xc3", "/tmp/\\xc3"},
        {"/tmp/\xc0\xaf", "/tmp/\\xc0\\xaf"},
        {"/tmp/\xed\xa0\x80", "/tmp/\\xed\\xa0\\x80"},
        {"/tmp/\xf4\x90\x80\x80", "/tmp/\\xf4\\x90\\x80\\x80"},
        // A C1 control, a right-to-left override, a zero-width space and a byte order mark.
        {"/tmp/\xc2\x85", "/tmp/\\xc2\\x85"},
        {"/tmp/invoice\xe2\x80\xaeN\x45\x44.sh", "/tmp/invoice\\xe2\\x80\\xaeNED.sh"},
        {"/usr/bin/ba\xe2\x80\x8bsh", "/usr/bin/ba\\xe2\\x80\\x8bsh"},
        {"\xef\xbb\xbf/x", "\\xef\\xbb\\xbf/x"},
        // Line and paragraph separators, and spaces that look like the plain one.
        {"/tmp/a\xe2\x80\xa8z", "/tmp/a\\xe2\\x80\\xa8z"},
        {"/tmp/a\xc2\xa0z", "/tmp/a\\xc2\\xa0z"},
        {"/tmp/a\xe3\x80\x80z", "/tmp/a\\xe3\\x80\\x80z"},
        // A plain space shows, but not at the very end.
        {"/home/u/my tool", "/home/u/my tool"},
        {"/home/u/bin/tool ", "/home/u/bin/tool\\x20"},
        {"/home/u/bin/tool  ", "/home/u/bin/tool \\x20"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayText(c.bytes), c.shown) << c.shown;
    }
}

TEST(DisplayList, EntriesAreSeparatedByBlankLinesThatNoEntryCanFake) {
    struct Case {
        std::vector<std::string> entries;
        std::string shown;
    };
    const Case cases[] = {
        {{}, ""},
        {{"/usr/bin/bash"}, "/usr/bin/bash"},
        {{"/usr/bin/bash", "/opt/a b/tool"}, "/usr/bin/bash\r\n\r\n/opt/a b/tool"},
        // A line end inside an entry stays escaped: the only breaks are the ones between entries.
        {{"/tmp/x\r\n\r\n/usr/bin/bash", "/tmp/y"}, "/tmp/x\\x0d\\x0a\\x0d\\x0a/usr/bin/bash\r\n\r\n/tmp/y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayList(c.entries, kEntryGap), c.shown) << c.shown;
    }
}

TEST(DisplayLines, EachCrLfOfACoreTextIsALineAndTheRestDisplayText) {
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"Quorvane started\r\nLoading ..", "Quorvane started\nLoading .."},
        {"/tmp/a\r\n\r\n/tmp/b", "/tmp/a\n\n/tmp/b"},
        // Only a whole pair breaks the line.
        {"/tmp/a\nb\r", "/tmp/a\\x0ab\\x0d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayLines(c.text), c.shown) << c.shown;
    }
}

} // namespace
} // namespace qv
