#pragma once

#include <QString>

namespace peelmark {

// The progress line of a folder run: "120/1000 files, 35.2 MB/s" (MB of
// input, 1,000,000 bytes, per second since the start).
QString ProgressText(qint64 done, qint64 total, qint64 bytes, qint64 elapsedMs);

// The last line of a folder run: how many files were converted, how many
// failed, how long it took.
QString SummaryText(qint64 converted, qint64 failed, qint64 bytes, qint64 elapsedMs);

} // namespace peelmark
