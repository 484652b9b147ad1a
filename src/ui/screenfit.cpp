#include "ui/screenfit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace peelmark {

QRect FitWindowToArea(QSize wanted, QSize minimum, const QMargins &frame, const QRect &available)
{
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize client(std::max(minimum.width(), std::min(wanted.width(), room.width())),
                       std::max(minimum.height(), std::min(wanted.height(), room.height())));
    const QSize framed = client.grownBy(frame);
    // Centred; what does not fit hangs over the right and bottom edges, so
    // that the title bar and the menu stay on the screen.
    const int left = available.left() + std::max(0, (available.width() - framed.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - framed.height()) / 2);
    return QRect(QPoint(left + frame.left(), top + frame.top()), client);
}

namespace {

// Frame of a window not shown yet: the style's title bar above, a thin
// border around.
QMargins AssumedFrame(const QWidget *window)
{
    const int border = std::max(1, window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth)) * 2;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window) + border;
    return {border, title, border, border};
}

// Moves a window back inside its screen once it is shown with its real frame.
class KeepOnScreen : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = static_cast<QWidget *>(watched);
            const QRect frame = window->frameGeometry();
            const QRect geometry = window->geometry();
            if (const QScreen *screen = window->screen()) {
                const QRect available = screen->availableGeometry();
                if (!available.contains(frame)) {
                    const QMargins margins(geometry.left() - frame.left(), geometry.top() - frame.top(),
                                           frame.right() - geometry.right(), frame.bottom() - geometry.bottom());
                    const QRect fitted = FitWindowToArea(geometry.size(), window->minimumSize(), margins, available);
                    window->resize(fitted.size());
                    window->move(fitted.topLeft() - QPoint(margins.left(), margins.top()));
                }
            }
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }
};

} // namespace

void PlaceOnScreen(QWidget *window, QSize wanted)
{
    const QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        window->resize(wanted);
        return;
    }
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    const QMargins frame = AssumedFrame(window);
    const QRect client = FitWindowToArea(wanted, minimum, frame, screen->availableGeometry());
    window->resize(client.size());
    // move() places the frame's top left corner.
    window->move(client.topLeft() - QPoint(frame.left(), frame.top()));
    window->installEventFilter(new KeepOnScreen(window));
}

} // namespace peelmark
