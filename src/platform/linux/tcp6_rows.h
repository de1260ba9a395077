#pragma once

#include "platform/tcp_table.h"

#include <vector>

namespace qv {

// The row of an IPv6 socket as the table lists it. A connection through IPv4-mapped addresses
// (::ffff:a.b.c.d), as Java programs and servers listening on [::] hold them, is an IPv4 row, with an
// unspecified address (::) beside a mapped one as 0.0.0.0; any other row stays an IPv6 one, the
// listener on [::] among them, whatever IPv4 clients it takes. A row of the IPv4 family is left as it is.
TcpEntry tableRowOf(const TcpEntry& row);

// The rows of IPv6 sockets as the table lists them (tableRowOf), appended to `into` in their order.
void appendIpv6Rows(const std::vector<TcpEntry>& rows, std::vector<TcpEntry>& into);

} // namespace qv
