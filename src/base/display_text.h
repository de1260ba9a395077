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

// A text the core made, in which each CR LF pair is a line break (it escaped the paths in it): the
// rest between the breaks as displayText, the breaks as "\n".
std::string displayLines(std::string_view text);

// The blank line between two entries (paths, names) of a text the core makes: CR LF twice, which no
// display text holds, so each break is one of the text's.
inline constexpr std::string_view kEntryGap = "\r\n\r\n";

// Entries as display texts, `gap` between two: a blank line as a view shows it unless told.
std::string displayList(const std::vector<std::string>& entries, std::string_view gap = "\n\n");

} // namespace qv
