#include "platform/linux/journal_log.h"

#include <sys/uio.h>

#include <cstdio>

// The place of the one call below would tell a reader of the journal nothing.
#define SD_JOURNAL_SUPPRESS_LOCATION
#include <systemd/sd-journal.h>

namespace qv {

std::vector<std::string> journalItems(const LogEntry& entry) {
    std::vector<std::string> items;
    items.reserve(entry.fields.size() + 3);
    items.emplace_back("SYSLOG_IDENTIFIER=qvmon");
    items.push_back("PRIORITY=" + std::to_string(static_cast<int>(entry.priority)));
    items.push_back("MESSAGE=" + entry.message);
    for (const auto& [name, value] : entry.fields) {
        items.push_back(name + '=' + value);
    }
    return items;
}

std::error_code JournalLog::send(const LogEntry& entry) {
    // Not sd_journal_send(): its "NAME=%s" goes through printf, which ends a value at its first zero
    // byte. The vector form takes each item's length.
    std::vector<std::string> items = journalItems(entry);
    std::vector<iovec> parts(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        parts[i].iov_base = items[i].data();
        parts[i].iov_len = items[i].size();
    }
    // libsystemd keeps one socket open for every entry, and treats a missing journal as success.
    const int result = sd_journal_sendv(parts.data(), static_cast<int>(parts.size()));
    return result < 0 ? std::error_code(-result, std::system_category()) : std::error_code();
}

void JournalLog::write(const LogEntry& entry) {
    const std::error_code error = send(entry);
    if (error && !m_failureSaid) {
        m_failureSaid = true;
        std::fprintf(stderr, "qvmon: the history could not be written to the system journal: %s\n",
                     error.message().c_str());
        std::fflush(stderr);
    }
}

} // namespace qv
