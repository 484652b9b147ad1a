/*
 * press() hands the drag to the system or sets m_dragging, which move() needs and release()
 * clears.
 */
#include "ui/windowdrag.h"

#include <QWidget>
#include <QWindow>

namespace peelmark {

WindowDrag::WindowDrag(QWidget *window)
    : m_window(window)
{
}

void WindowDrag::press(Qt::MouseButton button, const QPoint &globalPosition)
{
    if (button == Qt::RightButton)
        return;
    if (button == Qt::LeftButton) {
        // A null handle or a refused system move falls through to the manual drag.
        if (QWindow *handle = m_window->windowHandle(); handle && handle->startSystemMove())
            return;
    }
    m_dragging = true;
    m_last = globalPosition;
}

void WindowDrag::move(const QPoint &globalPosition)
{
    if (!m_dragging)
        return;
    // Shifts by the step since m_last: x from 100 to 103 adds 3.
    m_window->move(m_window->pos() + globalPosition - m_last);
    m_last = globalPosition;
}

void WindowDrag::release()
{
    m_dragging = false;
}

} // namespace peelmark
