#pragma once

#include <QEventLoop>

namespace peelmark {

// Lets the event loop run in the middle of a long task, so that the windows
// repaint and, unless `flags` exclude it, take input. A task that yields at
// every small step (a batch of many small pages yields twice per page) would
// spend most of its time repainting, so a yield within 40 ms of the previous
// one is skipped: the screen was just brought up to date, and nobody reads
// more than a few status lines a second.
void YieldToEventLoop(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

} // namespace peelmark
