#pragma once

#include "check.h"
#include "platform/linux/tcp_fields.h"

namespace qv::fuzz {

// A Linux state number that reads as the table's `state`, for writing rows back as the kernel would.
inline unsigned linuxState(TcpState state) {
    for (unsigned number = 1; number <= 12; ++number) {
        if (tableState(number) == state) {
            return number;
        }
    }
    QV_FUZZ_CHECK(false);
    return 0;
}

} // namespace qv::fuzz
