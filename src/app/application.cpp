#include "app/application.h"

#include "platform/stderrline.h"

#include <exception>

namespace peelmark {

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    // Every command reports its own errors where it catches them; what gets
    // here is a fault of the program. It is logged, never shown in the middle
    // of delivering an event, and the event counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        WriteStderrLine(QStringLiteral("Internal error while handling an event: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        WriteStderrLine(QStringLiteral("Internal error while handling an event."));
    }
    return false;
}

} // namespace peelmark
