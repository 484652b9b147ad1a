// Time of the browser-rendering method: the first call (which starts the
// rendering helper), later calls on a small document of 1.3 KB, and a 5 MB
// document. Times are wall-clock times, because the work happens in the
// helper; peak_rss_MB is this process only, not the helper.

#include "strip/browsermethod.h"

#include <QCoreApplication>
#include <QString>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// One screenful of a typical article: headings, paragraphs with inline
// markup and entities, a list and a small table.
const QString kArticle = QStringLiteral(
    "<h2>Section heading</h2>\n"
    "<p>The <b>quick</b> brown fox jumps over the <a href=\"#x\">lazy dog</a>; "
    "caf&eacute; &amp; na\u00EFve r\u00E9sum\u00E9 \u2013 \u65E5\u672C\u8A9E.</p>\n"
    "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
    "tempor incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, "
    "quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo.</p>\n"
    "<ul><li>First item</li><li>Second <i>item</i></li><li>Third item</li></ul>\n"
    "<table><tr><th>Name</th><th>Value</th></tr><tr><td>alpha</td><td>1</td></tr>"
    "<tr><td>beta</td><td>2</td></tr></table>\n"
    "<div>Soft&shy;hyphen and a line<br>break.</div>\n");

QString document(qsizetype utf8Bytes)
{
    const qsizetype unit = kArticle.toUtf8().size();
    QString html = QStringLiteral("<!DOCTYPE html><html><head><title>Bench</title></head><body>\n");
    html.reserve(html.size() + (utf8Bytes / unit + 1) * kArticle.size() + 16);
    for (qsizetype written = 0; written < utf8Bytes; written += unit)
        html += kArticle;
    html += QStringLiteral("</body></html>");
    return html;
}

void addPeakMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void run(benchmark::State &state, const QString &html)
{
    const qsizetype bytes = html.toUtf8().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(peelmark::StripInternetExplorer(html));
    state.SetBytesProcessed(state.iterations() * bytes);
    addPeakMemory(state);
}

// Must stay the first benchmark: its single call starts the engine.
void BM_FirstCall(benchmark::State &state)
{
    run(state, document(1300));
}
BENCHMARK(BM_FirstCall)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmallDocument(benchmark::State &state)
{
    run(state, document(1300));
}
BENCHMARK(BM_SmallDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LargeDocument(benchmark::State &state)
{
    run(state, document(5 * 1024 * 1024));
}
BENCHMARK(BM_LargeDocument)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
