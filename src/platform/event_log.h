#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv {

// How much an entry matters, with the system log's numbers.
enum class LogPriority { Warning = 4, Notice = 5, Info = 6 };

// One entry of the history: a line for people and the fields for programs that collect it.
struct LogEntry {
    LogPriority priority = LogPriority::Info;
    std::string message; // one readable line
    // Names of capital letters, digits and "_"; values are bytes as they came, a path's line ends too.
    using Fields = std::vector<std::pair<std::string, std::string>>;
    Fields fields;

    bool operator==(const LogEntry&) const = default;
};

// The history of what the monitor found and did, kept where the system keeps its log.
class EventLog {
public:
    virtual ~EventLog() = default;

    // Adds an entry, called as things happen on the window thread. Quick, and never fails the caller:
    // where no log takes entries, the entry is lost.
    virtual void write(const LogEntry& entry) = 0;
};

} // namespace qv
