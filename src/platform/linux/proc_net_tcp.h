#pragma once

#include "platform/tcp_table.h"

#include <optional>
#include <string_view>
#include <vector>

namespace qv {

// The connections in the text of /proc/net/tcp: a header line (its first field "sl"), then one line per
// socket with the fields the kernel prints (slot, local and remote address:port, state, queues, timer,
// retransmits, uid, timeout, inode, and more after it). Fields are separated by any run of spaces or
// tabs; the last line may lack its newline. Addresses and ports are hexadecimal numbers in the host's
// byte order, as this machine's kernel prints them.
//
// Nothing when the text is not such a table: no header, or any line that is cut short or malformed,
// an empty one included. A bad line fails the whole table instead of being skipped: the kernel writes
// whole lines, so a line we cannot read means a text cut short or a format we do not know, and a table
// with rows silently left out would show live connections as gone.
std::optional<std::vector<TcpEntry>> parseProcNetTcp(std::string_view text);

// The same for the text of /proc/net/tcp6, whose addresses are four 32-bit words, each printed as
// /proc/net/tcp prints its one. Every row is an IPv6 one with its addresses as the kernel gave them,
// IPv4-mapped ones included (tableRowOf makes those IPv4 rows).
std::optional<std::vector<TcpEntry>> parseProcNetTcp6(std::string_view text);

} // namespace qv
