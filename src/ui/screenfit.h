#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace peelmark {

// Where a window of client size `wanted` goes on a screen whose free area
// (without panels and docks) is `available`, given the frame the window
// manager adds around it: the client size is cut down until the framed
// window fits, no smaller than `minimum`, and the framed window is centred on
// the area, kept inside it at its top left when even the minimum is too
// large. Returns the client geometry.
QRect FitWindowToArea(QSize wanted, QSize minimum, const QMargins &frame, const QRect &available);

// Gives a top-level window the client size `wanted`, cut down to fit its
// screen, and centres it on the screen's free area. Before the window is
// shown its frame is not known yet, so a title bar and border of the style's
// size are assumed; once it is shown, the real frame is taken into account
// again when it would reach off the screen.
void PlaceOnScreen(QWidget *window, QSize wanted);

} // namespace peelmark
