// The text of /proc/net/tcp and of /proc/net/tcp6, the rows the table makes of them, and the texts
// its rows end up shown with.
#include "check.h"
#include "connections/connection_list.h"
#include "platform/linux/proc_net_tcp.h"
#include "platform/linux/tcp_fields.h"
#include "table_rows.h"
#include "tcp_states.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace qv;
using fuzz::linuxState;

// An address as the kernel prints it: each 32-bit word of its memory as a host integer.
std::string printed(std::uint32_t address) {
    std::array<char, 9> digits{};
    std::snprintf(digits.data(), digits.size(), "%08X", address);
    return digits.data();
}

// An address of `words` 32-bit words.
std::string printed(const IpAddress& address, std::size_t words) {
    std::string digits;
    for (std::size_t i = 0; i < 4 * words; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, address.data() + i, sizeof word);
        digits += printed(word);
    }
    return digits;
}

// The row as the kernel prints it.
std::string kernelLine(std::size_t slot, const TcpEntry& entry) {
    const std::size_t words = entry.family == AddressFamily::Ipv6 ? 4 : 1;
    std::array<char, 256> line{};
    std::snprintf(line.data(), line.size(),
                  "%4zu: %s:%04X %s:%04X %02X 00000000:00000000 00:00000000 00000000  1000        0 %llu 1 "
                  "0000000000000000 20 4 30 10 -1\n",
                  slot, printed(entry.localAddress, words).c_str(),
                  tablePort(static_cast<std::uint16_t>(entry.localPort)),
                  printed(entry.remoteAddress, words).c_str(),
                  tablePort(static_cast<std::uint16_t>(entry.remotePort)), linuxState(entry.state),
                  static_cast<unsigned long long>(entry.inode));
    return line.data();
}

// Checks what every table read from `text` keeps: one row per line, of the table's family, fields in
// range, and the rows, printed again as the kernel prints them, read back the same.
void checkTable(std::string_view text, const std::optional<std::vector<TcpEntry>>& entries,
                std::optional<std::vector<TcpEntry>> (*parse)(std::string_view), AddressFamily family) {
    if (!entries) {
        return;
    }
    // One row per line after the header, the last line with or without its newline.
    const std::size_t headerEnd = std::min(text.find('\n'), text.size());
    const std::string_view rows = text.substr(std::min(headerEnd + 1, text.size()));
    const auto lines = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')) +
                       (rows.empty() || rows.back() == '\n' ? 0 : 1);
    QV_FUZZ_CHECK(entries->size() == lines);

    std::string again = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
                        "timeout inode\n";
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const TcpEntry& entry = (*entries)[i];
        QV_FUZZ_CHECK(entry.family == family);
        if (family == AddressFamily::Ipv6) {
            fuzz::checkIpv6Row(entry);
        } else {
            fuzz::checkTableRow(entry);
        }
        QV_FUZZ_CHECK(entry.state >= TcpState::Closed && entry.state <= TcpState::TimeWait);
        QV_FUZZ_CHECK(entry.localPort <= 0xFFFF && entry.remotePort <= 0xFFFF);
        QV_FUZZ_CHECK(hostPort(entry.localPort) == tablePort(static_cast<std::uint16_t>(entry.localPort)));
        QV_FUZZ_CHECK(!tcpStateName(entry.state).empty());
        again += kernelLine(i, entry);
    }
    QV_FUZZ_CHECK(parse(again) == entries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto entries = parseProcNetTcp(text);
    checkTable(text, entries, parseProcNetTcp, AddressFamily::Ipv4);
    const auto entries6 = parseProcNetTcp6(text);
    checkTable(text, entries6, parseProcNetTcp6, AddressFamily::Ipv6);
    // The two tables print addresses of different widths: only a table without rows reads as both.
    QV_FUZZ_CHECK(!(entries && entries6) || (entries->empty() && entries6->empty()));
    return 0;
}
