#include "platform/debugoutput.h"

#include <QFile>

#include <cstdio>

namespace peelmark {

bool IsDebuggerPresent()
{
#if defined(Q_OS_LINUX)
    // A /proc file reports size 0, so read it whole rather than testing atEnd().
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toLongLong() != 0;
    }
#endif
    return false;
}

void OutputDebugText(const QString &text)
{
    // The answer cannot change often enough to matter; look it up once.
    static const bool attached = IsDebuggerPresent();
    if (attached)
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
}

} // namespace peelmark
