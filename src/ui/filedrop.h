#pragma once

#include <QStringList>

class QMimeData;
class QWidget;

namespace peelmark {

// Lets a window receive dropped files. Qt delivers file drops to every window
// that accepts drops, whatever the other program's privileges, so this only
// switches the window's drop acceptance.
void EnableFileDrop(QWidget *window, bool enable);

// The local files among dropped addresses, in the order given.
QStringList DroppedFileNames(const QMimeData *data);

} // namespace peelmark
