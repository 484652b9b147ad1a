#pragma once

#include <QFont>

namespace peelmark {

// The editors' font: Courier New where installed, else the system's fixed font.
QFont PaneFont(int pointSize);

// The secondary windows' font: Tahoma where it exists, else a plain sans of
// the same build. Sizes are pixel heights at 96 dots per inch; Qt scales them
// with the screen.
QFont TahomaFont(int pixelSize, bool bold = false);

} // namespace peelmark
