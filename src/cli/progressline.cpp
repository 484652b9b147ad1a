/*
 * Builds the progress and summary texts from plain counts, bytes and milliseconds, sharing the
 * rate and file-count wording.
 */
#include "cli/progressline.h"

namespace peelmark {

namespace {

QString Rate(qint64 bytes, qint64 elapsedMs)
{
    // At least 1 ms, so a run of 0 ms does not divide by zero: 35,200,000 bytes in 2000 ms give
    // "17.6 MB/s".
    const double seconds = std::max<qint64>(elapsedMs, 1) / 1000.0;
    return QString::number(bytes / 1e6 / seconds, 'f', 1) + QStringLiteral(" MB/s");
}

QString Files(qint64 count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

} // namespace

QString ProgressText(qint64 done, qint64 total, qint64 bytes, qint64 elapsedMs)
{
    return QString::number(done) + u'/' + Files(total) + QStringLiteral(", ") + Rate(bytes, elapsedMs);
}

QString SummaryText(qint64 converted, qint64 failed, qint64 bytes, qint64 elapsedMs)
{
    QString text = QStringLiteral("Converted ") + Files(converted);
    if (failed > 0)
        text += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" failed");
    // The time shown may be "0.00 s", while the rate beside it still counts 1 ms.
    return text + QStringLiteral(" in ") + QString::number(std::max<qint64>(elapsedMs, 0) / 1000.0, 'f', 2)
         + QStringLiteral(" s (") + Rate(bytes, elapsedMs) + u')';
}

} // namespace peelmark
