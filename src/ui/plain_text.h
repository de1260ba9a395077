#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ui {

// What the CR LF pairs of a text are.
enum class LineBreaks {
    None, // bytes from the system (a path, a name, a list line): a CR LF is part of the text
    CrLf, // a text the core made: it escaped the paths in it, so each CR LF pair is one of its breaks,
          // shown as a line break
};

// Bytes as every widget shows them: qv::displayText's form, in which nothing hides or passes for
// something else. With LineBreaks::CrLf, each CR LF pair is a line break and the rest
// between them is shown as usual. Labels that show such a text are plain-text labels.
QString shownText(std::string_view bytes, LineBreaks breaks = LineBreaks::None);

// A path's bytes as Qt's file classes take them; never for showing, which shownText is for.
QString filePath(std::string_view bytes);

// A text as a tool tip (a widget's or the tray icon's) carries it, so that it is never read as markup.
QString plainTip(const QString& text);

} // namespace qv::ui
