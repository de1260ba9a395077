#pragma once

#include "platform/event_log.h"

#include <string>
#include <system_error>
#include <vector>

namespace qv {

// The history in the systemd journal, under the identifier "qvmon" (`journalctl -t qvmon`).
class JournalLog final : public EventLog {
public:
    // Says the first failure on standard error; the entries after it are tried all the same.
    void write(const LogEntry& entry) override;

    // Sends one entry: one datagram to the journal's socket. Where no journal runs the entry is lost
    // without an error; the error when the journal's socket is there but takes nothing.
    static std::error_code send(const LogEntry& entry);

private:
    bool m_failureSaid = false;
};

// The entry as the journal's "NAME=value" items: the identifier, the priority and the message first,
// then the entry's fields. A value is bytes and may hold line ends: libsystemd sends an item that holds
// one in the journal's length-prefixed form, so that it can neither end the entry nor start a field.
std::vector<std::string> journalItems(const LogEntry& entry);

} // namespace qv
