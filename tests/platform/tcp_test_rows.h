#pragma once

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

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

} // namespace qv::test
