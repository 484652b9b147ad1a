#include "platform/debugoutput.h"

#include <QFile>

#include <cstdio>

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace peelmark {

bool IsDebuggerPresent()
{
#if defined(Q_OS_WIN)
    return ::IsDebuggerPresent();
#elif defined(Q_OS_LINUX)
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
    if (!attached)
        return;
#if defined(Q_OS_WIN)
    ::OutputDebugStringW(reinterpret_cast<const wchar_t *>((text + u'\n').utf16()));
#else
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
#endif
}

} // namespace peelmark
