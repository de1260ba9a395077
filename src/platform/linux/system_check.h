#pragma once

#include <string>
#include <string_view>

namespace qv {

// What the monitor tells the user before it ends when the system check fails.
inline constexpr std::string_view kSystemCheckRefusal =
    "This program requires Linux with the /proc file system";

// True when the process file system is mounted at `procRoot` and tells which program we run, which
// every process service relies on.
bool systemSupported(const std::string& procRoot = "/proc");

} // namespace qv
