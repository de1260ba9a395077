#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The lines of a trusted list, in file order.
struct ListLines {
    std::vector<std::string> lines;
    // False when the last line has no line end, so that an append must end it first.
    bool lastLineEnded = true;
};

// Splits trusted-list text into lines. CR LF and a CR alone end a line, and so does a LF alone when
// `lfEndsLine`; the line end is not part of the line. A last line without an end is still a line.
// The text may arrive in pieces cut anywhere, a CR LF pair included.
class ListReader {
public:
    explicit ListReader(bool lfEndsLine)
        : m_lineEnds(lfEndsLine ? "\r\n" : "\r") {}

    void feed(std::string_view text);
    // The lines of all the text fed.
    ListLines finish() &&;

private:
    std::string_view m_lineEnds;
    ListLines m_result;
    std::string m_line;
    bool m_afterCr = false; // a LF right after a CR belongs to the CR's line end
};

// The lines of a whole text at once.
ListLines splitListLines(std::string_view text, bool lfEndsLine);

} // namespace qv
