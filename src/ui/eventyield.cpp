/*
 * Runs pending events, but skips calls that come within 40 ms of the end of the last run it made.
 */
#include "ui/eventyield.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace peelmark {

void YieldToEventLoop(QEventLoop::ProcessEventsFlags flags)
{
    constexpr qint64 kInterval = 40; // ms
    static QElapsedTimer sinceLast;
    if (sinceLast.isValid() && sinceLast.elapsed() < kInterval)
        return;
    QCoreApplication::processEvents(flags);
    sinceLast.start();
}

} // namespace peelmark
