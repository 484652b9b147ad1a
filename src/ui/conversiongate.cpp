#include "ui/conversiongate.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QShortcutEvent>
#include <QWidget>

namespace peelmark {

namespace {

const char *const kStopButton = "peelmarkStopsConversion";
bool g_stopRequested = false;

bool IsEscape(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

} // namespace

ConversionGate::ConversionGate()
{
    QCoreApplication::instance()->installEventFilter(this);
}

ConversionGate::~ConversionGate()
{
    QCoreApplication::instance()->removeEventFilter(this);
    ClearStopRequest();
    // Posted, not sent: the conversion's caller finishes first, and what the
    // input does then runs from the event loop, as if it came just now.
    for (Held &held : m_held) {
        if (held.receiver)
            QCoreApplication::postEvent(held.receiver, held.event.release());
    }
}

void ConversionGate::MarkAsStopButton(QWidget *button, bool marked)
{
    button->setProperty(kStopButton, marked ? QVariant(true) : QVariant());
}

void ConversionGate::RequestStop()
{
    g_stopRequested = true;
    StopBrowserConversion();
}

bool ConversionGate::StopRequested()
{
    return g_stopRequested;
}

void ConversionGate::ClearStopRequest()
{
    g_stopRequested = false;
}

bool ConversionGate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut:
        // A shortcut would start another command inside this one.
        if (static_cast<QShortcutEvent *>(event)->key() == QKeySequence(Qt::Key_Escape))
            RequestStop();
        return true;
    case QEvent::ShortcutOverride:
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!watched->isWidgetType())
            return false; // reaches the widget with the focus next
        if (IsEscape(static_cast<QKeyEvent *>(event))) {
            if (event->type() == QEvent::KeyPress)
                RequestStop();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (!watched->isWidgetType())
            return false; // reaches the widget under the pointer next
        if (watched->property(kStopButton).toBool())
            return false;
        break;
    case QEvent::Wheel:
    case QEvent::InputMethod:
        if (!watched->isWidgetType())
            return false;
        break;
    case QEvent::MouseMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        // Nothing to deliver later: a drop or a drag cannot wait.
        return watched->isWidgetType() && !watched->property(kStopButton).toBool();
    case QEvent::Close:
        // The window closes as always; what it ran stops first.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
            RequestStop();
        return false;
    default:
        return false;
    }
    m_held.push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    return true;
}

} // namespace peelmark
