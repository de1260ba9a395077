#pragma once

#include <string>

namespace qv {

enum class DesktopFileRead { Missing, Read, Unreadable };

// Reads the desktop file at `path`, following links, into `text`. A file that is no regular file or is
// too large for any real entry is Unreadable.
DesktopFileRead readDesktopFile(const std::string& path, std::string& text);

} // namespace qv
