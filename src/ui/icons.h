#pragma once

#include <QIcon>
#include <QString>

namespace peelmark {

// The icon for one of the program's picture names ("folder32", "floppy48",
// "arrow", "multiple", "page_white", "exit", "help", "feedback", "about",
// "add", "folder_add", "folder"):
// the desktop theme's icon for that purpose, else a built-in style icon.
// Unknown names give a null icon.
QIcon AppIcon(const QString &name);

} // namespace peelmark
