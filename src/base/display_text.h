#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Bytes from the system (a path, a program's name, a desktop entry's field) as a text that may be
// shown to the user: valid UTF-8 in which nothing can hide or pass for something else. Control
// characters (a line end inside a path would pass for a second path), invisible format characters
// (bidirectional overrides, zero-width spaces), line and paragraph separators, spaces other than the
// plain one, a plain space at the very end and bytes that are no UTF-8 are written as "\xNN", one for
// each byte. Everything else stays as it is, "\" too: it separates the folders of Windows paths, and a
// name that spells an escape out looks as odd as the escape.
std::string displayText(std::string_view bytes);

// Entries (paths, names) as display texts, a blank line between two: CR LF CR LF, which no display text
// holds, so each break is one of the list's.
std::string displayLines(const std::vector<std::string>& entries);

} // namespace qv
