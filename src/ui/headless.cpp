/*
 * Settles how the program behaves when no window can be shown. PlatformFallbackList and
 * QuietPlatformFallback serve the creation of the application object, while IsHeadless can be
 * asked before or after it. ShowErrorMessage asks it at each call, so the same error may go to
 * stderr early on and to a box later.
 */
#include "ui/headless.h"

#include "platform/display.h"
#include "platform/stderrline.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMessageBox>


namespace peelmark {

bool IsHeadless()
{
    // The cast also gives null when no application object exists yet, which leads to the
    // environment check below.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        const QString platform = QGuiApplication::platformName();
        return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    }
    return !DisplayNamed();
}

QByteArray PlatformFallbackList(bool platformArgumentGiven)
{
#if defined(Q_OS_LINUX)
    if (platformArgumentGiven || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QByteArray();
    // Without a display nothing is drawn, so the minimal platform does: it
    // starts without the font configuration that offscreen reads (about a
    // seventh of a command-line run on a small page).
    if (!DisplayNamed())
        return QByteArrayLiteral("minimal");
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QByteArrayLiteral("wayland;xcb;minimal");
    return QByteArrayLiteral("xcb;minimal");
#else
    Q_UNUSED(platformArgumentGiven);
    return QByteArray();
#endif
}

namespace {

QLoggingCategory::CategoryFilter g_previousFilter = nullptr;

void quietDisplayConnection(QLoggingCategory *category)
{
    // The earlier filter runs first, so that the settings below have the last word for the three
    // names.
    if (g_previousFilter)
        g_previousFilter(category);
    const char *name = category->categoryName();
    if (qstrcmp(name, "qt.qpa.xcb") == 0 || qstrcmp(name, "qt.qpa.wayland") == 0
        || qstrcmp(name, "qt.qpa.plugin") == 0) {
        category->setEnabled(QtInfoMsg, false);
        category->setEnabled(QtWarningMsg, false);
    }
}

} // namespace

void QuietPlatformFallback(bool on)
{
    static bool quiet = false;
    // A second install would return this filter as its own predecessor, and it would then call
    // itself without end.
    if (on == quiet)
        return;
    quiet = on;
    if (on)
        g_previousFilter = QLoggingCategory::installFilter(quietDisplayConnection);
    else
        QLoggingCategory::installFilter(g_previousFilter);
}

void ShowErrorMessage(const QString &message)
{
    // A message box needs a QApplication; with a lesser application object the text goes to stderr
    // even on a display.
    if (IsHeadless() || !qobject_cast<QApplication *>(QCoreApplication::instance())) {
        WriteStderrLine(message);
        return;
    }
    QMessageBox::critical(nullptr, QGuiApplication::applicationDisplayName(), message);
}

} // namespace peelmark
