// One datagram of the kernel's answer to a sock_diag dump.
#include "check.h"
#include "platform/linux/sock_diag.h"
#include "platform/linux/tcp_fields.h"
#include "tcp_states.h"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace {

using namespace qv;
using fuzz::linuxState;

void appendMessage(std::vector<std::byte>& datagram, std::uint16_t type, const void* payload,
                   std::size_t size) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_MULTI;
    const std::size_t at = datagram.size();
    datagram.resize(at + NLMSG_SPACE(size));
    std::memcpy(datagram.data() + at, &header, sizeof header);
    std::memcpy(datagram.data() + at + NLMSG_HDRLEN, payload, size);
}

// The datagram the kernel sends for `entries`, ended by the dump's NLMSG_DONE.
std::vector<std::byte> kernelDatagram(const std::vector<TcpEntry>& entries) {
    std::vector<std::byte> datagram;
    for (const TcpEntry& entry : entries) {
        inet_diag_msg row{};
        row.idiag_family = AF_INET;
        row.idiag_state = static_cast<std::uint8_t>(linuxState(entry.state));
        row.id.idiag_src[0] = entry.localAddress;
        row.id.idiag_dst[0] = entry.remoteAddress;
        row.id.idiag_sport = htons(tablePort(static_cast<std::uint16_t>(entry.localPort)));
        row.id.idiag_dport = htons(tablePort(static_cast<std::uint16_t>(entry.remotePort)));
        row.idiag_inode = static_cast<std::uint32_t>(entry.inode);
        appendMessage(datagram, SOCK_DIAG_BY_FAMILY, &row, sizeof row);
    }
    const int noError = 0;
    appendMessage(datagram, NLMSG_DONE, &noError, sizeof noError);
    return datagram;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span datagram(reinterpret_cast<const std::byte*>(data), size);
    // Rows are added to what an earlier datagram of the dump gave, never in its place.
    const TcpEntry earlier{5, 0x0100007F, 0x5000, 0x0100007F, 0x901F, 42};
    std::vector<TcpEntry> entries{earlier};
    const DumpStep step = parseSockDiagDatagram(datagram, entries);
    QV_FUZZ_CHECK(!entries.empty() && entries.front() == earlier);
    entries.erase(entries.begin());
    QV_FUZZ_CHECK(entries.size() <= size / (NLMSG_HDRLEN + sizeof(inet_diag_msg)));
    if (step == DumpStep::Failed) {
        return 0;
    }
    for (const TcpEntry& entry : entries) {
        QV_FUZZ_CHECK(entry.state >= 1 && entry.state <= 11);
        QV_FUZZ_CHECK(entry.localPort <= 0xFFFF && entry.remotePort <= 0xFFFF);
        QV_FUZZ_CHECK(entry.inode <= 0xFFFFFFFFU);
    }

    // The rows, sent again as the kernel sends them, read back the same.
    std::vector<TcpEntry> again;
    QV_FUZZ_CHECK(parseSockDiagDatagram(kernelDatagram(entries), again) == DumpStep::Done);
    QV_FUZZ_CHECK(again == entries);

    // A dump that goes on ends with the next datagram's NLMSG_DONE; one that ended ignores what follows.
    if (size % NLMSG_ALIGNTO == 0) {
        std::vector<std::byte> longer(datagram.begin(), datagram.end());
        const auto done = kernelDatagram({});
        longer.insert(longer.end(), done.begin(), done.end());
        again.clear();
        QV_FUZZ_CHECK(parseSockDiagDatagram(longer, again) == DumpStep::Done);
        QV_FUZZ_CHECK(again == entries);
    }
    return 0;
}
