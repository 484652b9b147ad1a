#pragma once

#include <QtGlobal>

class QAbstractButton;
class QMenu;

namespace peelmark {

// Keeps a popup menu from reopening on the very click that closed it: a
// click on the menu's button outside the open menu first closes the menu and
// then reaches the button, which would open it again at once.
class PopupReopenGuard
{
public:
    // Clicks closer than this to the close of the same popup are swallowed.
    static constexpr quint32 ReopenDelayMs = 100;

    // True when the popup of `button` and `menu` closed less than
    // ReopenDelayMs before `now` (tick counts, unsigned arithmetic); the
    // closed popup is then forgotten, so the next click opens it again.
    bool swallowClick(const void *button, const void *menu, quint32 now);
    // Notes that the popup of `button` and `menu` closed at `closedAt`.
    void rememberClose(const void *button, const void *menu, quint32 closedAt);

private:
    const void *m_button = nullptr;
    const void *m_menu = nullptr;
    quint32 m_closedAt = 0;
};

// Shows `menu` below the bottom-left corner of `button` and returns once it
// has closed, unless the click is the one that just closed that same menu.
void PopupBelowButton(QAbstractButton *button, QMenu *menu);

} // namespace peelmark
