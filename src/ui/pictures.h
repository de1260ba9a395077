#pragma once

#include "scan/scan.h"
#include "scan/verdict.h"

#include <QIcon>
#include <QPixmap>

namespace qv::pictures {

// The header banner of a verdict, 889 × 103 pixels: one-pixel rows alternating between the verdict's
// two tints, the top and bottom rows in the first.
QPixmap banner(Verdict verdict);

// The status pictures beside the verdict text, 24 × 22 pixels: a green tick, a red cross.
QPixmap statusPicture(StatusPicture picture);

// The small icons of the process rows, 19 × 18 pixels: a tick on a green disc (trusted), a cross on a
// red disc (changed), a blue information sign in a speech bubble (unknown). The alert popup shows the
// last two as well.
QPixmap rowIcon(RowIcon icon);

// The program's icon, a laptop with a blue screen, at 16 × 16 and 32 × 32 pixels.
QIcon programIcon();
// The same laptop with a yellow screen, at the same sizes: the tray icon while a rescan is due.
QIcon checkingIcon();

// The program icon's laptop at any size, for the desktop's icon theme.
QPixmap programPicture(int size);

} // namespace qv::pictures
