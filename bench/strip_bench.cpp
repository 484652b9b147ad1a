// Throughput of the conversions on one large, realistic HTML document (about
// 50 MB of UTF-8, generated once with a fixed seed). Rates count the
// document's UTF-8 bytes: MB_per_s in 10^6 bytes per second (the figure the
// targets use), bytes_per_second as Google Benchmark prints it. peak_rss_mb
// is the process's peak resident memory so far.

#include "strip/entitydecoder.h"
#include "strip/minifier.h"
#include "strip/regexmethod.h"
#include "strip/stringbuildermethod.h"
#include "text/whitespace.h"
#include "text/wordcount.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif

using namespace peelmark;

namespace {

// A lower bound in UTF-8 bytes, not in UTF-16 units: sections are added whole until the count
// reaches it, so the finished document runs slightly over.
constexpr qsizetype DocumentBytes = 50 * 1000 * 1000;

// Words of running text: mostly English, some accented, Cyrillic, Greek,
// Hebrew, Arabic, CJK and emoji, so that about one character in twenty is
// outside ASCII.
const char16_t *const Words[] = {
    u"the", u"of", u"and", u"to", u"in", u"is", u"that", u"for", u"it", u"with", u"as", u"was", u"on",
    u"document", u"people", u"information", u"between", u"markup", u"conversion", u"2026", u"don't",
    u"e-mail", u"caf\u00E9", u"na\u00EFve", u"Stra\u00DFe", u"\u00E7a\u011Fr\u0131", u"\u00FCber",
    u"\u041F\u0440\u0438\u0432\u0435\u0442", u"\u03BA\u03B1\u03BB\u03B7\u03BC\u03AD\u03C1\u03B1",
    u"\u05E9\u05DC\u05D5\u05DD", u"\u0645\u0631\u062D\u0628\u0627", u"\u65E5\u672C\u8A9E", u"\U0001F600",
    u"(see", u"below)", u"x_y", u"Peelmark",
};

// Entities of every kind, a few unknown or malformed.
const char16_t *const Entities[] = {
    u"&amp;", u"&nbsp;", u"&lt;", u"&gt;", u"&quot;", u"&copy;", u"&eacute;", u"&mdash;", u"&#169;",
    u"&#x2014;", u"&#128512;", u"&hellip;", u"&euro;", u"&bogus;", u"& ", u"&#xZZ;",
};

// Builds the document in memory and keeps its UTF-8 size alongside. Call head() once first, then
// section() as often as needed; the caller adds the closing body and html tags itself. Text has to
// go in through add(), or bytes() no longer matches it.
class DocumentWriter
{
public:
    // The fixed seed makes each run convert the same text, so figures can be compared. The reserve
    // is a starting capacity of 30,000,000 UTF-16 units, not a limit.
    DocumentWriter() : m_random(20261216) { m_text.reserve(DocumentBytes * 3 / 5); }

    // Moves the text out, so this is the last use of the writer; m_bytes is not reset.
    QString take() { return std::move(m_text); }
    qsizetype bytes() const { return m_bytes; }

    void add(QStringView s)
    {
        m_text += s;
        for (QChar c : s)
            m_bytes += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
    }
    void add(const char16_t *s) { add(QStringView(s)); }
    // Returns 0 to n - 1, so n must be positive. Each call advances the generator: adding,
    // dropping or reordering a call changes the rest of the document and makes new figures
    // incomparable with old ones.
    int pick(int n) { return int(m_random.bounded(n)); }

    // A run of prose with inline markup and references.
    void prose(int words)
    {
        for (int i = 0; i < words; ++i) {
            // Cases 0 to 4 come up once in 40 each, so 35 of 40 steps add a plain word. An entity
            // or a line break also uses up a step, which makes the argument a count of items
            // rather than of exact words.
            switch (pick(40)) {
            case 0:
                add(Entities[pick(int(std::size(Entities)))]);
                break;
            case 1:
                add(u"<a href=\"https://example.com/page?id=42&amp;lang=en\" class=\"link\">");
                add(Words[pick(int(std::size(Words)))]);
                add(u"</a>");
                break;
            case 2:
                add(u"<b>");
                add(Words[pick(int(std::size(Words)))]);
                add(u"</b>");
                break;
            case 3:
                add(u"<em>");
                add(Words[pick(int(std::size(Words)))]);
                add(u"</em>");
                break;
            case 4:
                add(u"<br>\r\n");
                break;
            default:
                add(Words[pick(int(std::size(Words)))]);
            }
            // Every item gets a separator, so prose ends in a space just before the closing tag
            // that follows it.
            add(pick(12) == 0 ? u", " : u" ");
        }
    }

    void head()
    {
        add(u"<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
            u"<!-- generated page: comments live in the head only, since the greedy comment rule "
            u"removes everything between the first and the last comment -->\r\n"
            u"<title>Benchmark &amp; test page</title>\r\n");
        // Style and script sit between the head's two comments, so a greedy comment rule removes
        // them together with the title.
        style();
        script();
        add(u"<!--[if lt IE 9]><script src=\"html5shiv.js\"></script><![endif]-->\r\n</head>\r\n<body>\r\n");
    }

    // Also called from section(), as script() is. Neither may contain an HTML comment: one in the
    // body would stretch the greedy match from the head across the sections before it.
    void style()
    {
        add(u"<style type=\"text/css\">\r\n  body { font: 14px/1.4 sans-serif; margin: 0 auto; }\r\n"
            u"  p > a:hover, .nav li:first-child { color: #c00; }\r\n  pre { white-space: pre; }\r\n</style>\r\n");
    }

    void script()
    {
        // The comparison operators and the quoted paragraph look like markup inside the script,
        // which gives the tag handling harder input than prose does.
        add(u"<script type=\"text/javascript\">\r\n  var items = document.querySelectorAll('div > p');\r\n"
            u"  for (var i = 0; i < items.length && i <= 10; i++) { items[i].className += ' seen'; }\r\n"
            u"  if (a < b && c > d) { console.log(\"<p>not a tag</p>\"); }\r\n</script>\r\n");
    }

    void section()
    {
        add(u"<div class=\"section\" id=\"s");
        // The running number gives each section its own id: s0, s1 and so on.
        add(QString::number(m_sections++));
        add(u"\" data-role=\"article\">\r\n");
        add(u"<h2 class=\"title\">");
        prose(3 + pick(6));
        add(u"</h2>\r\n");
        const int paragraphs = 2 + pick(5);
        for (int p = 0; p < paragraphs; ++p) {
            add(pick(3) ? u"<p>" : u"  <p style=\"margin-left: 2em\">\r\n    ");
            // Three paragraphs in four get 20 to 79 items, the others 300 to 699.
            prose(pick(4) ? 20 + pick(60) : 300 + pick(400)); // mostly short lines, some very long ones
            add(u"</p>\r\n");
        }
        // Cases 0 to 5 each have one chance in eight; the image takes the remaining two.
        switch (pick(8)) {
        case 0:
            add(u"<ul class=\"nav\">\r\n");
            // The count is drawn once, in the initialiser, and gives 3 to 10 items. A pick() in
            // the loop condition would draw again on each pass.
            for (int i = 0, n = 3 + pick(8); i < n; ++i) {
                add(u"  <li><a href=\"/item/");
                add(QString::number(i));
                add(u"\">");
                prose(2 + pick(4));
                add(u"</a></li>\r\n");
            }
            add(u"</ul>\r\n");
            break;
        case 1:
            add(u"<table border=\"0\" cellpadding=\"2\">\r\n");
            for (int r = 0, n = 2 + pick(6); r < n; ++r) {
                add(u"<tr>");
                for (int c = 0; c < 4; ++c) {
                    add(u"<td align=\"right\">");
                    prose(1 + pick(3));
                    add(u"</td>");
                }
                add(u"</tr>\r\n");
            }
            add(u"</table>\r\n");
            break;
        case 2:
            // Indentation and line breaks matter inside pre, as they do in the textarea below, so
            // the document also holds white space that HTML treats as significant.
            add(u"<pre class=\"code\">\r\n  int main() {\r\n      return a &lt; b;\r\n  }\r\n</pre>\r\n");
            break;
        case 3:
            script();
            break;
        case 4:
            add(u"<form action=\"/send\" method=\"post\"><textarea name=\"t\" rows=\"3\">\r\n  keep   this\r\n"
                u"</textarea><input type=\"submit\" value=\"Send\"/></form>\r\n");
            break;
        case 5:
            style();
            break;
        default:
            add(u"<img src=\"/img/photo.jpg\" alt=\"A photo\" width=\"640\" height=\"480\" />\r\n");
        }
        add(u"</div>\r\n\r\n");
    }

private:
    QRandomGenerator m_random;
    QString m_text;
    qsizetype m_bytes = 0;
    int m_sections = 0;
};

struct BenchDocument {
    QString text;
    qsizetype utf8Bytes = 0;
};

// Generated on the first call and shared by all benchmarks after that, so they measure the same
// text and must not change it.
const BenchDocument &benchDocument()
{
    static const BenchDocument doc = [] {
        DocumentWriter writer;
        writer.head();
        while (writer.bytes() < DocumentBytes)
            writer.section();
        writer.add(u"</body>\r\n</html>\r\n");
        BenchDocument d;
        // Read after the closing tags were added, so the size covers the whole text.
        d.utf8Bytes = writer.bytes();
        d.text = writer.take();
        return d;
    }();
    return doc;
}

void finish(benchmark::State &state, qsizetype bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    // The counter holds total megabytes, and kIsRate divides it by the measured time: 10
    // iterations of 50,000,000 bytes make 500, which over 2 s is reported as 250.
    state.counters["MB_per_s"] =
        benchmark::Counter(double(state.iterations()) * double(bytes) / 1e6, benchmark::Counter::kIsRate);
#if defined(__linux__)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, hence the platform guard and the division. The value includes
    // the document itself.
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
#endif
}

template<typename Conversion>
void runOnDocument(benchmark::State &state, Conversion convert)
{
    // Fetched before the timed loop, so generating the document is not measured.
    const BenchDocument &doc = benchDocument();
    for (auto _ : state) {
        // The result dies at the end of each pass, so the time includes freeing it.
        auto result = convert(doc.text);
        benchmark::DoNotOptimize(result);
    }
    finish(state, doc.utf8Bytes);
}

void BM_StripRegex(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return StripRegex(t); });
}

void BM_ReplaceLineBreakTags(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return ReplaceLineBreakTags(t); });
}

void BM_StripStringBuilder(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return StripStringBuilder(t); });
}

void BM_MinifyHtml(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return MinifyHtml(t); });
}

void BM_HtmlDecode(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return HtmlDecode(t); });
}

// Runs on the raw markup, so tags, attributes and scripts are scanned along with the prose; the
// white-space benchmark below does the same.
void BM_CountWordsOnHtml(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return CountWords(t); });
}

void BM_CleanWhitespaceOnHtml(benchmark::State &state)
{
    runOnDocument(state, [](const QString &t) { return CleanWhitespace(t); });
}

} // namespace

// Benchmarks run in the order registered here. Peak memory never falls within a process, so a
// later peak_rss_mb can stem from an earlier conversion; run one alone with --benchmark_filter to
// see its own peak.
BENCHMARK(BM_StripRegex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceLineBreakTags)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StripStringBuilder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinifyHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HtmlDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountWordsOnHtml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanWhitespaceOnHtml)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
