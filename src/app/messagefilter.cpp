/*
 * Puts a filter in front of Qt's message handler that drops one warning and passes the rest on.
 */
#include "app/messagefilter.h"

#include <QString>
#include <QtGlobal>

namespace peelmark {

namespace {

QtMessageHandler g_previousHandler = nullptr;

void filterMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previousHandler(type, context, message);
}

} // namespace

void InstallMessageFilter()
{
    // A second installation would store filterMessage as its own predecessor, and it would call
    // itself without end.
    if (!g_previousHandler)
        g_previousHandler = qInstallMessageHandler(filterMessage);
}

} // namespace peelmark
