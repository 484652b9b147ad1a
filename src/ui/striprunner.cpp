#include "ui/striprunner.h"

#include "platform/tickcount.h"
#include "strip/browsermethod.h"
#include "text/document.h"
#include "text/elapsedtime.h"
#include "ui/busycursor.h"
#include "ui/conversiongate.h"
#include "ui/eventyield.h"

#include <QScopeGuard>

namespace peelmark {

StripRunner::StripRunner(std::optional<StripConversions> conversions, ShowStatus showStatus)
    : m_showStatus(std::move(showStatus))
{
    if (conversions) {
        m_conversions = std::move(*conversions);
    } else {
        m_conversions = DefaultStripConversions();
        m_conversions.internetExplorer = [](const QString &text) { return StripInternetExplorer(text); };
        m_conversions.internetExplorerRunning = &BrowserEngineRunning;
        m_conversions.startInternetExplorer = &StartBrowserEngine;
    }
    // The engine starts when the browser conversion is first reached, be it
    // the chosen method or a fallback.
    if (m_conversions.internetExplorer && m_conversions.startInternetExplorer) {
        m_conversions.internetExplorer = [this, convert = m_conversions.internetExplorer](const QString &text) {
            // A stop pressed before the conversion got here (a batch loading
            // its file) ends it here.
            if (ConversionGate::StopRequested())
                throw ConversionStopped();
            startBrowserEngine();
            // A large page keeps the engine busy for a while: the wait is
            // not silent, and Escape ends it.
            m_showStatus(QStringLiteral("Rendering... (Esc to stop)"), Paint::Now);
            return convert(text);
        };
    }
}

void StripRunner::startBrowserEngine()
{
    if (m_conversions.internetExplorerRunning && m_conversions.internetExplorerRunning())
        return;
    const quint32 start = TickCount();
    const auto countApart = qScopeGuard([&] { m_browserStartTicks += ElapsedTicks(start, TickCount()); });
    m_showStatus(QStringLiteral("Starting the browser engine..."), Paint::Now);
    m_conversions.startInternetExplorer();
    m_showStatus(QStringLiteral("Stripping..."), Paint::Later);
}

StripOutcome StripRunner::run(QString source, StripMethod method, bool ignoreWhitespaces, Document &result)
{
    m_showStatus(QStringLiteral("Stripping..."), Paint::Later);
    BusyCursor busy;
    YieldToEventLoop(QEventLoop::ExcludeUserInputEvents);
    const ConversionGate gate;

    m_browserStartTicks = 0;
    const quint32 start = TickCount();
    // The elapsed time is shown however the conversion ends.
    const auto showElapsed = qScopeGuard([&] {
        const quint32 elapsed = ElapsedTicks(start, TickCount()) - m_browserStartTicks;
        m_showStatus(QStringLiteral("Strip Time: ") + FormatSeconds(elapsed) + QStringLiteral(" sec"), Paint::Later);
    });
    return RunStripCommand(std::move(source), method, ignoreWhitespaces, m_conversions, result);
}

} // namespace peelmark
