#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

namespace peelmark {

// Moves a frameless window by presses on its body. Where the platform moves
// windows itself (QWindow::startSystemMove()), a press hands the move to it:
// Wayland ignores move() on top-level windows, and the system's move also
// snaps and crosses screens as the user expects. Where it cannot (offscreen,
// minimal), the window follows the mouse by hand until a button is released.
// A right-button press never drags.
class WindowDrag
{
public:
    explicit WindowDrag(QWidget *window);

    void press(Qt::MouseButton button, const QPoint &globalPosition);
    void move(const QPoint &globalPosition);
    void release();

    // A move by hand is under way.
    bool isDragging() const { return m_dragging; }

private:
    QWidget *m_window;
    bool m_dragging = false;
    // Screen point of the drag's last step.
    QPoint m_last;
};

} // namespace peelmark
