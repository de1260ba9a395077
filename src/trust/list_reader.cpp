#include "trust/list_reader.h"

namespace qv {

void ListReader::feed(std::string_view text) {
    while (!text.empty()) {
        if (m_afterCr) {
            m_afterCr = false;
            if (text.front() == '\n') {
                text.remove_prefix(1);
                continue;
            }
        }
        const auto end = text.find_first_of(m_lineEnds);
        if (end == std::string_view::npos) {
            m_line.append(text);
            return;
        }
        m_line.append(text.substr(0, end));
        m_result.lines.push_back(std::move(m_line));
        m_line.clear();
        m_afterCr = text[end] == '\r';
        text.remove_prefix(end + 1);
    }
}

ListLines ListReader::finish() && {
    // Only a byte that is no line end can leave m_line non-empty, so the last line was not ended.
    m_result.lastLineEnded = m_line.empty();
    if (!m_line.empty()) {
        m_result.lines.push_back(std::move(m_line));
    }
    return std::move(m_result);
}

ListLines splitListLines(std::string_view text, bool lfEndsLine) {
    ListReader reader(lfEndsLine);
    reader.feed(text);
    return std::move(reader).finish();
}

} // namespace qv
