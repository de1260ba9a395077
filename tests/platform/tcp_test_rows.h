#pragma once

#include "platform/linux/tcp6_rows.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qv::test {

// An IPv4 address as TcpEntry holds it: the four bytes in this order in memory.
inline std::uint32_t addressOf(unsigned char a, unsigned char b, unsigned char c, unsigned char d) {
    const unsigned char bytes[4] = {a, b, c, d};
    std::uint32_t address = 0;
    std::memcpy(&address, bytes, sizeof address);
    return address;
}

// A port as TcpEntry holds it: network byte order in the low 16 bits. The table's users swap the two
// low bytes to show the number, so this is the value htons gives on the little-endian machines the
// program runs on.
inline std::uint32_t portOf(std::uint16_t port) {
    return htons(port);
}

// An IPv6 address from its text, such as "::ffff:127.0.0.1".
inline Ipv6Address ipv6Of(const std::string& text) {
    Ipv6Address address{};
    if (::inet_pton(AF_INET6, text.c_str(), address.data()) != 1) {
        throw std::invalid_argument("no IPv6 address: " + text);
    }
    return address;
}

} // namespace qv::test
