#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "snapshot/match.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace qv {

// Comparisons of executables with their snapshots that a scan may take over from an earlier one. A
// result holds only while both files keep device, inode, size, modification and change time, and only
// when it was made at least 2 seconds after both last changed: a file written twice within one clock
// tick keeps its times.
class ComparisonMemo {
public:
    explicit ComparisonMemo(const Clock& clock)
        : m_clock(clock) {}

    // Starts a scan's pass; a pass that may not recall compares everything afresh.
    void beginPass(bool mayRecall);
    // Forgets the pairs the pass did not ask about, so programs that ended take no room.
    void endPass();

    bool mayRecall() const { return m_mayRecall; }
    std::chrono::system_clock::time_point now() const { return m_clock.now(); }

    // The result remembered for the pair, when it still holds for the files as they are now.
    std::optional<Match> recall(const std::string& first, const FileStamp& firstNow,
                                const std::string& second, const FileStamp& secondNow);
    // Keeps `result` for the pair as stamped when it was compared, if the 2-second rule allows.
    void remember(const std::string& first, const FileStamp& firstStamp, const std::string& second,
                  const FileStamp& secondStamp, Match result,
                  std::chrono::system_clock::time_point comparedAt);

    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        FileStamp first;
        FileStamp second;
        Match result = Match::NotComparable;
        unsigned pass = 0;
    };

    static std::string keyOf(const std::string& first, const std::string& second);

    const Clock& m_clock;
    std::unordered_map<std::string, Entry> m_entries;
    unsigned m_pass = 0;
    bool m_mayRecall = true;
};

} // namespace qv
