// Time of one Auto Strip run as the user sees it: one typed character in a
// source pane holding about 1 MB of HTML, with the default method, through
// the key event, the change notification, the Strip command, the result pane
// and the repaint that follows.

#include "shownwindow.h"

#include "platform/heaptuning.h"
#include "settings/identity.h"
#include "ui/appform.h"
#include "ui/qsci.h"
#include "support/testwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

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
    for (auto _ : state) {
        TypeCharacter(peelmark::test::parts(form).SynEdit1);
        QCoreApplication::processEvents(); // the repaint of both panes
    }
    state.SetBytesProcessed(state.iterations() * html.toUtf8().size());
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
