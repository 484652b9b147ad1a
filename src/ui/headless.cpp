#include "ui/headless.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

namespace peelmark {

bool DisplayAvailable()
{
#if defined(Q_OS_LINUX)
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

bool IsHeadless()
{
    if (!DisplayAvailable())
        return true;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
            return true;
    }
    return false;
}

void WriteErrorLine(const QString &text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void ShowErrorMessage(const QString &message)
{
    if (IsHeadless() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        WriteErrorLine(message);
        return;
    }
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), message);
}

} // namespace peelmark
