#include "ui/popupbelowbutton.h"

#include "platform/tickcount.h"

#include <QAbstractButton>
#include <QMenu>

namespace peelmark {

bool PopupReopenGuard::swallowClick(const void *button, const void *menu, quint32 now)
{
    if (button != m_button || menu != m_menu || ElapsedTicks(m_closedAt, now) >= ReopenDelayMs)
        return false;
    m_button = nullptr;
    m_menu = nullptr;
    return true;
}

void PopupReopenGuard::rememberClose(const void *button, const void *menu, quint32 closedAt)
{
    m_button = button;
    m_menu = menu;
    m_closedAt = closedAt;
}

void PopupBelowButton(QAbstractButton *button, QMenu *menu)
{
    // One guard for the program: only one such popup can be open at a time.
    static PopupReopenGuard guard;
    if (guard.swallowClick(button, menu, TickCount()))
        return;
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    guard.rememberClose(button, menu, TickCount());
}

} // namespace peelmark
