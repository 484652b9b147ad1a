#pragma once

#include <QStringList>

#include <functional>

class QDropEvent;
class QEvent;
class QMimeData;
class QWidget;

namespace peelmark {

// Lets a window receive dropped files. Qt delivers file drops to every window
// that accepts drops, whatever the other program's privileges, so this only
// switches the window's drop acceptance.
void EnableFileDrop(QWidget *window, bool enable);

// The local files among dropped addresses, in the order given.
QStringList DroppedFileNames(const QMimeData *data);

// True when the dragged data carries at least one local file.
bool HasDroppedFiles(const QMimeData *data);

// Accepts a drag that enters or moves over a window that takes dropped files
// when it carries local files; returns whether it did.
bool AcceptFileDrag(QDropEvent *event);

// For an editor inside a window that takes dropped files: a drag that carries
// local files is accepted on entering and moving, and handed to `drop` when
// it is dropped. Returns whether the event was taken; other drags (text moved
// inside the editor) are left to the editor.
bool RouteFileDrag(QEvent *event, const std::function<void(QDropEvent *)> &drop);

} // namespace peelmark
