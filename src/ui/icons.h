#pragma once

#include <QIcon>
#include <QString>

namespace peelmark {

// The icon for one of the program's picture names ("folder32", "floppy48",
// "arrow", "multiple", "page_white", "exit", "help", "feedback", "about",
// "add", "folder_add", "folder"), from the program's own SVG set. Unknown
// names give a null icon.
QIcon AppIcon(const QString &name);

// The icon drawn `margin` pixels from the left of its area: for buttons that
// put their icon right at the edge. Give the button an icon size `margin`
// wider than high.
QIcon WithLeftMargin(const QIcon &icon, int margin);

} // namespace peelmark
