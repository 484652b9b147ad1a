// Throughput of the text layer on a realistic plain-text document: word
// count, white-space clean-up, splitting and joining documents, and loading
// and saving files. Rates are MB/s of the document's UTF-8 size. extra_mb is
// how far resident memory rose above its level at the start of the benchmark
// (peak minus start, the document itself not counted): the memory the
// operation needs on top of its input.

#include "text/document.h"
#include "text/textfile.h"
#include "text/whitespace.h"
#include "text/wordcount.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <QFile>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace peelmark;

namespace {

// Prose-like lines: mostly ASCII words, some accented and CJK words, the usual
// punctuation, indentation and blank lines, as a stripped web page gives.
QString makeDocument(qsizetype utf8Bytes)
{
    static const char16_t *const words[] = {
        u"the", u"of", u"and", u"to", u"in", u"is", u"that", u"for", u"it", u"with", u"as", u"was",
        u"on", u"document", u"people", u"information", u"Peelmark", u"don't", u"e-mail", u"2024",
        u"café", u"naïve", u"Straße", u"çağrı", u"über", u"日本語", u"x_y", u"(see", u"below)",
    };
    static const char16_t *const endings[] = {u" ", u" ", u" ", u" ", u", ", u". ", u"; ", u": "};
    QRandomGenerator random(42);
    QString text;
    text.reserve(utf8Bytes + utf8Bytes / 8);
    qsizetype bytes = 0;
    qsizetype lineLength = 0;
    while (bytes < utf8Bytes) {
        const QString word = QString::fromUtf16(words[random.bounded(int(std::size(words)))]);
        const QString ending = QString::fromUtf16(endings[random.bounded(int(std::size(endings)))]);
        text += word;
        text += ending;
        bytes += word.toUtf8().size() + ending.size();
        lineLength += word.size() + ending.size();
        if (lineLength > 70) {
            text += random.bounded(6) == 0 ? u"\r\n\r\n  "_qs : u"\r\n"_qs;
            bytes += 2;
            lineLength = 0;
        }
    }
    return text;
}

const QString &document(qsizetype megabytes)
{
    static QString cached;
    static qsizetype cachedSize = 0;
    if (cachedSize != megabytes) {
        cached = makeDocument(megabytes << 20);
        cachedSize = megabytes;
    }
    return cached;
}

// Resident memory in MiB as /proc/self/status reports it (Linux; 0 elsewhere).
double statusMegabytes(const char *key)
{
    QFile status(u"/proc/self/status"_qs);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// Gives freed memory back to the system and resets the peak resident memory
// to the current level; returns that level.
double startMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    QFile clear(u"/proc/self/clear_refs"_qs);
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusMegabytes("VmRSS:");
}

void finish(benchmark::State &state, qsizetype utf8Bytes, double memoryAtStart)
{
    state.counters["extra_mb"] = statusMegabytes("VmHWM:") - memoryAtStart;
    state.SetBytesProcessed(state.iterations() * utf8Bytes);
}

void BM_CountWords(benchmark::State &state)
{
    const QString &text = document(state.range(0));
    const qsizetype utf8Bytes = text.toUtf8().size();
    const double memory = startMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(CountWords(text));
    finish(state, utf8Bytes, memory);
}

void BM_CleanWhitespace(benchmark::State &state)
{
    const QString &text = document(state.range(0));
    const qsizetype utf8Bytes = text.toUtf8().size();
    const double memory = startMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(CleanWhitespace(text));
    finish(state, utf8Bytes, memory);
}

void BM_DocumentSetText(benchmark::State &state)
{
    const QString &text = document(state.range(0));
    const qsizetype utf8Bytes = text.toUtf8().size();
    const double memory = startMemory();
    for (auto _ : state) {
        Document d;
        d.setText(text);
        benchmark::DoNotOptimize(d.textLength());
    }
    finish(state, utf8Bytes, memory);
}

void BM_LoadTextFile(benchmark::State &state)
{
    const QString &text = document(state.range(0));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"load.txt"_qs);
    Document saved;
    saved.setText(text);
    SaveTextToFile(file, saved.text());
    const auto encoding = state.range(1) ? DefaultEncoding::Ansi : DefaultEncoding::Utf8;
    const qsizetype utf8Bytes = text.toUtf8().size();
    const double memory = startMemory();
    for (auto _ : state)
        benchmark::DoNotOptimize(DecodeText(ReadFileBytes(file), encoding, file).size());
    finish(state, utf8Bytes, memory);
}

void BM_SaveTextToFile(benchmark::State &state)
{
    const QString &text = document(state.range(0));
    Document d;
    d.setText(text);
    QTemporaryDir dir;
    const QString file = dir.filePath(u"save.txt"_qs);
    const qsizetype utf8Bytes = text.toUtf8().size();
    const double memory = startMemory();
    for (auto _ : state)
        SaveTextToFile(file, d.text());
    finish(state, utf8Bytes, memory);
}

} // namespace

BENCHMARK(BM_CountWords)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanWhitespace)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentSetText)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadTextFile)->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTextToFile)->Arg(16)->Unit(benchmark::kMillisecond);
// The size the display limit is about, a few runs each.
BENCHMARK(BM_LoadTextFile)->Args({100, 0})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveTextToFile)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);
