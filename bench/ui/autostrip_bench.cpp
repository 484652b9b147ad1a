// Time of one Auto Strip run as the user sees it: one typed character in a
// source pane holding about 1 MB (and 20 MB) of HTML, with the default
// method, through the key event, the change notification, the conversion
// job, the result pane and the repaint that follows; and the longest time
// the window's thread went without taking input meanwhile (max_gap_ms).
// Then a browser rendering of a large page: the longest gap while the engine
// works, and how soon Escape ends it.

#include "shownwindow.h"

#include "platform/heaptuning.h"
#include "settings/identity.h"
#include "ui/appform.h"
#include "ui/conversionjob.h"
#include "ui/qsci.h"
#include "support/testwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const QString kArticle = QStringLiteral(
    "<h2>Section heading</h2>\r\n"
    "<p>The <b>quick</b> brown fox jumps over the <a href=\"https://127.0.0.1/x\">lazy dog</a>; "
    "caf&eacute; &amp; na\u00EFve r\u00E9sum\u00E9 \u2013 see www.example.test for more.</p>\r\n"
    "<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod "
    "tempor incididunt ut labore et dolore magna aliqua.</p>\r\n"
    "<ul><li>First item</li><li>Second <i>item</i></li></ul>\r\n"
    "<script>var x = '<p>not text</p>';</script>\r\n");

QString Document(qsizetype utf8Bytes)
{
    const qsizetype unit = kArticle.toUtf8().size();
    QString html = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<body>\r\n");
    for (qsizetype written = 0; written < utf8Bytes; written += unit)
        html += kArticle;
    html += QStringLiteral("</body>\r\n</html>");
    return html;
}

void TypeCharacter(QWidget *pane)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(pane, &press);
    QCoreApplication::sendEvent(pane, &release);
}

void BM_AutoStripPerTypedCharacter(benchmark::State &state)
{
    bench::ShownWindow window;
    peelmark::TAppForm &form = window.form;

    const QString html = Document(state.range(0));
    form.replacePaneText(peelmark::test::parts(form).SynEdit1, html);
    peelmark::test::parts(form).SynEdit1->setCursorPosition(5, 0);
    peelmark::test::parts(form).AutoStrip1->setChecked(true);
    bench::WaitForStrip(form);
    bench::LagProbe lag;
    qint64 longestGap = 0;
    std::vector<qint64> gaps;
    for (auto _ : state) {
        lag.restart();
        TypeCharacter(peelmark::test::parts(form).SynEdit1);
        QCoreApplication::processEvents(); // the edit's own events and repaint
        bench::WaitForStrip(form);
        QCoreApplication::processEvents(); // the repaint of the result
        longestGap = std::max(longestGap, lag.longestGapMs());
        gaps.push_back(lag.longestGapMs());
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
    // The first key of a page pays for the result pane's first growth; the
    // median is a key as the user types on.
    std::sort(gaps.begin(), gaps.end());
    state.counters["max_gap_ms"] = double(longestGap);
    state.counters["median_gap_ms"] = double(gaps[gaps.size() / 2]);
    state.counters["peak_rss_MB"] = bench::PeakRssMB();
    state.counters["result_lines"] = peelmark::test::parts(form).SynEdit2->lines();
}
BENCHMARK(BM_AutoStripPerTypedCharacter)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page pasted over the whole source pane (Ctrl+A, Ctrl+V) with Auto Strip
// off: the clipboard's text into the editor, the change notification and the
// repaint that follows.
void BM_PasteIntoSourcePane(benchmark::State &state)
{
    bench::ShownWindow window;
    peelmark::TAppForm &form = window.form;

    const QString html = Document(state.range(0));
    QGuiApplication::clipboard()->setText(html);
    auto *pane = peelmark::test::parts(form).SynEdit1;
    peelmark::test::parts(form).AutoStrip1->setChecked(false);
    for (auto _ : state) {
        pane->selectAll();
        pane->paste();
        QCoreApplication::processEvents();
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
    state.counters["peak_rss_MB"] = bench::PeakRssMB();
    state.counters["lines"] = pane->lines();
}
BENCHMARK(BM_PasteIntoSourcePane)->Arg(1 << 20)->Arg(20 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A large page rendered by the browser engine: the longest time the window's
// thread went without its event loop while the engine worked (max_gap_ms,
// the final fill of the result pane apart: fill_ms), and, in a second run,
// the time from Escape to the job's end (stop_ms).
void BM_BrowserRenderKeepsTheWindowLive(benchmark::State &state)
{
    bench::ShownWindow window;
    peelmark::TAppForm &form = window.form;
    const QString html = Document(state.range(0));
    auto parts = peelmark::test::parts(form);
    parts.InternetExplorer1->setChecked(true);
    parts.AutoStrip1->setChecked(false);
    // The engine's start is not the rendering's.
    form.replacePaneText(parts.SynEdit1, QStringLiteral("<p>warm</p>"));
    form.startStrip();
    bench::WaitForStrip(form);
    form.replacePaneText(parts.SynEdit1, html);

    qint64 longestGap = 0, fill = 0, stop = 0;
    for (auto _ : state) {
        bench::LagProbe lag;
        QElapsedTimer fillClock;
        form.startStrip();
        // The rendering ends when the job's worker has the page's text; what
        // follows on this thread is the result pane's fill.
        auto *job = form.findChild<peelmark::ConversionJob *>();
        QObject::connect(job, &peelmark::ConversionJob::renderingChanged, [&](bool rendering) {
            if (rendering)
                return;
            longestGap = std::max(longestGap, lag.longestGapMs());
            fillClock.start();
        });
        bench::WaitForStrip(form);
        if (fillClock.isValid())
            fill = std::max(fill, fillClock.elapsed());

        state.PauseTiming();
        form.startStrip();
        while (!form.statusText().startsWith(QLatin1String("Rendering")))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer stopClock;
        stopClock.start();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(parts.SynEdit1, &escape);
        bench::WaitForStrip(form);
        stop = std::max(stop, stopClock.elapsed());
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
    state.counters["max_gap_ms"] = double(longestGap);
    state.counters["fill_ms"] = double(fill);
    state.counters["stop_ms"] = double(stop);
    state.counters["result_lines"] = parts.SynEdit2->lines();
}
BENCHMARK(BM_BrowserRenderKeepsTheWindowLive)->Arg(20 << 20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The heap as the program sets it up at its start.
    peelmark::TuneHeapForLargeDocuments();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
