// The text of /proc/net/tcp, and the names of the TCP states its rows end up shown with.
#include "check.h"
#include "connections/connection_list.h"
#include "platform/linux/proc_net_tcp.h"
#include "platform/linux/tcp_fields.h"
#include "tcp_states.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace {

using namespace qv;
using fuzz::linuxState;

// The row as the kernel prints it.
std::string kernelLine(std::size_t slot, const TcpEntry& entry) {
    std::array<char, 256> line{};
    std::snprintf(
        line.data(), line.size(),
        "%4zu: %08X:%04X %08X:%04X %02X 00000000:00000000 00:00000000 00000000  1000        0 %llu 1 "
        "0000000000000000 20 4 30 10 -1\n",
        slot, entry.localAddress, tablePort(static_cast<std::uint16_t>(entry.localPort)), entry.remoteAddress,
        tablePort(static_cast<std::uint16_t>(entry.remotePort)), linuxState(entry.state),
        static_cast<unsigned long long>(entry.inode));
    return line.data();
}

bool isStateNumber(std::string_view text) {
    for (int number = 0; number <= 12; ++number) {
        if (text == std::to_string(number)) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    QV_FUZZ_CHECK(tcpStateName(text).empty() != isStateNumber(text));

    const auto entries = parseProcNetTcp(text);
    if (!entries) {
        return 0;
    }
    // One row per line after the header, the last line with or without its newline.
    const std::size_t headerEnd = std::min(text.find('\n'), text.size());
    const std::string_view rows = text.substr(std::min(headerEnd + 1, text.size()));
    const auto lines = static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')) +
                       (rows.empty() || rows.back() == '\n' ? 0 : 1);
    QV_FUZZ_CHECK(entries->size() == lines);

    std::string printed =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
        "timeout inode\n";
    for (std::size_t i = 0; i < entries->size(); ++i) {
        const TcpEntry& entry = (*entries)[i];
        QV_FUZZ_CHECK(entry.state >= 1 && entry.state <= 11);
        QV_FUZZ_CHECK(entry.localPort <= 0xFFFF && entry.remotePort <= 0xFFFF);
        QV_FUZZ_CHECK(hostPort(entry.localPort) == tablePort(static_cast<std::uint16_t>(entry.localPort)));
        QV_FUZZ_CHECK(!tcpStateName(std::to_string(entry.state)).empty());
        printed += kernelLine(i, entry);
    }
    // Printed again as the kernel prints them, the rows read back the same.
    QV_FUZZ_CHECK(parseProcNetTcp(printed) == entries);
    return 0;
}
