// The statuses a conversion shows: only those before a wait that holds the
// thread (the browser engine's start, a rendering) are painted at once; the
// rest wait for the next repaint, or a batch of small pages would spend its
// time repainting the window.
#include "text/document.h"
#include "ui/striprunner.h"

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

TEST(StripRunner, OnlyWaitsThatHoldTheThreadArePaintedAtOnce)
{
    QStringList shown;
    bool engineRunning = false;
    StripConversions conversions = DefaultStripConversions();
    conversions.regex = [](const QString &) { return QStringLiteral("words"); };
    conversions.internetExplorer = [](const QString &) { return QStringLiteral("text"); };
    conversions.internetExplorerRunning = [&] { return engineRunning; };
    conversions.startInternetExplorer = [&] { engineRunning = true; };
    StripRunner runner(conversions, [&](const QString &text, StripRunner::Paint paint) {
        shown << (paint == StripRunner::Paint::Now ? QStringLiteral("now: ") : QStringLiteral("later: "))
                     + text.section(u' ', 0, 1);
    });

    Document result;
    runner.run(QStringLiteral("<p>words</p>"), StripMethod::Regex, false, result);
    EXPECT_EQ(shown.join(u'|'), QStringLiteral("later: Stripping...|later: Strip Time:"));

    shown.clear();
    runner.run(QStringLiteral("<p>text</p>"), StripMethod::InternetExplorer, false, result);
    EXPECT_EQ(shown.join(u'|'), QStringLiteral("later: Stripping...|now: Starting the|later: Stripping..."
                                               "|now: Rendering... (Esc|later: Strip Time:"));

    shown.clear();
    runner.run(QStringLiteral("<p>text</p>"), StripMethod::InternetExplorer, false, result);
    EXPECT_EQ(shown.join(u'|'), QStringLiteral("later: Stripping...|now: Rendering... (Esc|later: Strip Time:"))
        << "a running engine is not started again";
}

} // namespace
