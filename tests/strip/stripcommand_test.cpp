// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "strip/stripcommand.h"
#include "text/document.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace peelmark;

namespace {

// Fake conversions: each returns a fixed output (or throws) and records its
// call, so a case can state which conversions ran and in which order.
struct Fakes {
    std::map<char, QString> outputs; // 'R' regex, 'S' StringBuilder, 'M' minify, 'I' browser
    char failing = 0;
    QString calls;

    StripConversions conversions()
    {
        auto make = [this](char id) {
            return [this, id](const QString &) {
                calls += QLatin1Char(id);
                if (failing == id)
                    throw std::runtime_error("engine refused the document");
                return outputs[id];
            };
        };
        StripConversions result;
        result.regex = make('R');
        result.stringBuilder = make('S');
        result.minify = make('M');
        result.browser = make('I');
        return result;
    }
};

struct FallbackCase {
    const char *why;
    StripMethod method;
    QString regex, stringBuilder, minify, browser;
    QString expectedCalls;
    QStringList expectedLines;
};

// A page whose text is blank for every method but the fakes.
const QString kBlankPage = QStringLiteral("<p> </p>");

} // namespace

TEST(RunStripCommand, RunsTheMethodAndItsFallbacksWhileTheResultIsBlank)
{
    const QString blank = QStringLiteral(" \r\n\t\r\n");
    const QString nbsp = QStringLiteral("\u00A0");
    const FallbackCase cases[] = {
        {"regex result used as is", StripMethod::Regex, "r", "s", "m", "i", "R", {"r"}},
        {"blank regex falls back to StringBuilder", StripMethod::Regex, blank, "s", "m", "i", "RS", {"s"}},
        {"all blank: all three run, browser last", StripMethod::Regex, blank, "", "m", "", "RSI", {}},
        {"U+00A0 is not blank", StripMethod::Regex, nbsp, "s", "m", "i", "R", {nbsp}},
        {"StringBuilder falls back to regex, then browser", StripMethod::StringBuilder, "", blank, "m", "i", "SRI",
         {"i"}},
        {"browser falls back to regex, then StringBuilder", StripMethod::Browser, "", "s", "m", blank,
         "IRS", {"s"}},
        {"minify never falls back, even when blank", StripMethod::HTMLMinify, "r", "s", "  ", "i", "M", {"  "}},
        {"multi-line result kept line by line", StripMethod::Regex, "a\nb\r\nc", "s", "m", "i", "R",
         {"a", "b", "c"}},
    };
    for (const FallbackCase &c : cases) {
        SCOPED_TRACE(c.why);
        Fakes fakes;
        fakes.outputs = {{'R', c.regex}, {'S', c.stringBuilder}, {'M', c.minify}, {'I', c.browser}};
        Document result;
        RunStripCommand(QStringLiteral("<p>source</p>"), c.method, false, fakes.conversions(), result);
        EXPECT_EQ(fakes.calls, c.expectedCalls);
        EXPECT_EQ(result.lines(), c.expectedLines);
    }
}

// Every conversion gives an empty text for an empty source (the browser's is
// checked with the engine), so none is run for it: an empty page never starts
// the engine as a fallback, and the result is the same.
TEST(RunStripCommand, AnEmptySourceGivesAnEmptyResultWithoutAnyConversion)
{
    const StripConversions real = DefaultStripConversions();
    for (const Conversion *conversion : {&real.regex, &real.stringBuilder, &real.minify})
        EXPECT_EQ((*conversion)(QString()), QString());
    for (const StripMethod method :
         {StripMethod::Regex, StripMethod::StringBuilder, StripMethod::HTMLMinify, StripMethod::Browser}) {
        SCOPED_TRACE(StripMethodWord(method).toStdString());
        Fakes fakes;
        fakes.outputs = {{'R', "r"}, {'S', "s"}, {'M', "m"}, {'I', "i"}};
        Document result;
        result.setText("earlier");
        EXPECT_EQ(RunStripCommand(QString(), method, true, fakes.conversions(), result).wordCount, 0);
        EXPECT_EQ(fakes.calls, QString());
        EXPECT_EQ(result.text(), QString());
    }
}

TEST(RunStripCommand, IgnoreWhitespacesCleansBeforeCounting)
{
    Fakes fakes;
    // a between spaces; empty; three spaces; a lone U+00A0; b; empty.
    fakes.outputs['R'] = QStringLiteral(" a \r\n\r\n   \r\n\u00A0\r\nb\r\n\r\n");
    Document result;
    const StripOutcome on = RunStripCommand(kBlankPage, StripMethod::Regex, true, fakes.conversions(), result);
    EXPECT_EQ(result.lines(), (QStringList{"a", "", "b"}));
    EXPECT_EQ(on.wordCount, 2);

    fakes.outputs['R'] = QStringLiteral("don't e-mail 1,234 x_y");
    const StripOutcome off = RunStripCommand(kBlankPage, StripMethod::Regex, false, fakes.conversions(), result);
    EXPECT_EQ(off.wordCount, 6);

    // HTML Minify blank output: whitespace clean-up empties it, nothing else runs.
    fakes.calls.clear();
    fakes.outputs['M'] = QStringLiteral("   ");
    const StripOutcome minified = RunStripCommand(kBlankPage, StripMethod::HTMLMinify, true, fakes.conversions(), result);
    EXPECT_EQ(fakes.calls, QStringLiteral("M"));
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(minified.wordCount, 0);
}

TEST(RunStripCommand, AnErrorStopsTheRunAndLeavesTheEarlierResult)
{
    Fakes fakes;
    fakes.outputs = {{'R', QStringLiteral("  ")}, {'S', QStringLiteral(" \r\n ")}};
    fakes.failing = 'I';

    // Failing fallback: the document holds the last blank result, untouched by
    // the clean-up that would have emptied it.
    Document result;
    result.setText(u"previous");
    EXPECT_THROW(RunStripCommand(kBlankPage, StripMethod::Regex, true, fakes.conversions(), result),
                 std::runtime_error);
    EXPECT_EQ(fakes.calls, QStringLiteral("RSI"));
    EXPECT_EQ(result.lines(), (QStringList{" ", " "}));

    // Failing selected method: the previous result stays.
    fakes.calls.clear();
    result.setText(u"previous");
    EXPECT_THROW(RunStripCommand(kBlankPage, StripMethod::Browser, true, fakes.conversions(), result),
                 std::runtime_error);
    EXPECT_EQ(fakes.calls, QStringLiteral("I"));
    EXPECT_EQ(result.lines(), QStringList{"previous"});

    // The default set has no browser: reaching it is an error, not a crash.
    StripConversions defaults = DefaultStripConversions();
    EXPECT_FALSE(defaults.browser);
    EXPECT_THROW(RunStripCommand(kBlankPage, StripMethod::Regex, false, defaults, result), std::runtime_error);
}

namespace {

TEST(RunStripCommand, TheRegexMethodHoldsAPageOnce)
{
    // The page handed over becomes the result in its own buffer: no second
    // copy of it is made while it is converted.
    QString page;
    for (int i = 0; i < 5000; ++i)
        page += QStringLiteral("<div><h2>Section %1</h2><p>caf&eacute; <b>x</b></p><br/></div>\r\n").arg(i);
    page.detach();
    const QChar *const buffer = page.constData();
    const QString expected = DefaultStripConversions().regex(QString(page.constData(), page.size()));
    Document result;
    RunStripCommand(std::move(page), StripMethod::Regex, false, DefaultStripConversions(), result);
    EXPECT_EQ(result.text().constData(), buffer);
    Document reference;
    reference.setText(expected);
    EXPECT_EQ(result.text(), reference.text());
}

TEST(RunStripCommand, ABlankRegexResultFallsBackWithTheSourceAsItWas)
{
    const QString source = "<BR/><script>a</script>\r\n</p>&#32;<br>";
    StripConversions conversions = DefaultStripConversions();
    QString seen;
    conversions.stringBuilder = [&seen](const QString &text) {
        seen = text;
        return QString("from the fallback");
    };
    Document result;
    QString handed = source;
    handed.detach();
    RunStripCommand(std::move(handed), StripMethod::Regex, false, conversions, result);
    EXPECT_EQ(seen, source);
    EXPECT_EQ(result.text(), "from the fallback\r\n");
}

} // namespace
