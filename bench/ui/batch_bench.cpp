// Batch processing through the batch window and the main window, as a user
// runs it: every file loaded, stripped with the default method, shown in both
// panes and saved. Two inputs: 1,000 small real pages (the HTML documentation
// under /usr/share/doc, repeated to 1,000 files when there are fewer) and 10
// generated pages of 10 MiB. Beside each, a shell loop of `w3m -dump` over
// the same files, so that both figures come from the same machine and run.

#include "shownwindow.h"

#include "ui/appform.h"
#include "ui/batchform.h"
#include "ui/qsci.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>

namespace {

struct InputSet {
    QStringList files;
    qint64 bytes = 0;
    qsizetype distinct = 0; // different pages among the files
    QString error;
};

QTemporaryDir &WorkFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// The HTML pages under /usr/share/doc of at most 256 KiB, copied into the
// work folder as 1,000 files (the pool repeated as often as needed).
const InputSet &SmallPages()
{
    static const InputSet set = [] {
        InputSet result;
        QStringList pool;
        QDirIterator it(QStringLiteral("/usr/share/doc"), {QStringLiteral("*.html"), QStringLiteral("*.htm")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.size() > 0 && info.size() <= 256 * 1024)
                pool.append(info.canonicalFilePath());
        }
        pool.removeDuplicates();
        pool.sort();
        if (pool.isEmpty()) {
            result.error = QStringLiteral("no HTML pages under /usr/share/doc");
            return result;
        }
        result.distinct = std::min<qsizetype>(pool.size(), 1000);
        const QString folder = WorkFolder().filePath(QStringLiteral("small"));
        QDir().mkpath(folder);
        for (int i = 0; i < 1000; ++i) {
            const QString name = folder + QStringLiteral("/page%1.html").arg(i, 4, 10, QLatin1Char('0'));
            QFile::copy(pool.at(i % pool.size()), name);
            result.files.append(name);
            result.bytes += QFileInfo(name).size();
        }
        return result;
    }();
    return set;
}

// Ten pages of 10 MiB from the command-line benchmark's page generator.
const InputSet &LargePages()
{
    static const InputSet set = [] {
        InputSet result;
        const QString folder = WorkFolder().filePath(QStringLiteral("large"));
        QDir().mkpath(folder);
        const QString generator = QStringLiteral(PEELMARK_BENCH_DIR "/cli/makepage.py");
        for (int i = 0; i < 10; ++i) {
            const QString name = folder + QStringLiteral("/large%1.html").arg(i);
            if (QProcess::execute(QStringLiteral("python3"), {generator, name, QString::number(10 << 20)}) != 0) {
                result.error = QStringLiteral("python3 could not generate the pages");
                return result;
            }
            result.files.append(name);
            result.bytes += QFileInfo(name).size();
        }
        result.distinct = 1; // the generator writes the same page each time
        return result;
    }();
    return set;
}

const InputSet &Inputs(int which)
{
    return which == 0 ? SmallPages() : LargePages();
}

void ReportCounters(benchmark::State &state, const InputSet &inputs)
{
    state.SetBytesProcessed(state.iterations() * inputs.bytes);
    state.counters["files_per_s"] =
        benchmark::Counter(double(state.iterations() * inputs.files.size()), benchmark::Counter::kIsRate);
    state.counters["MB_per_s"] =
        benchmark::Counter(double(state.iterations() * inputs.bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["input_MB"] = double(inputs.bytes) / 1e6;
    state.counters["distinct_pages"] = double(inputs.distinct);
}

// CPU seconds (user + system) of this process or of its finished children:
// on a shared machine the wall-clock figures depend on the other load, these
// much less.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void EmptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

void BM_BatchWindow(benchmark::State &state)
{
    const InputSet &inputs = Inputs(int(state.range(0)));
    if (!inputs.error.isEmpty()) {
        state.SkipWithError(inputs.error.toStdString().c_str());
        return;
    }
    bench::ShownWindow window;
    peelmark::TAppForm &form = window.form;

    QString error;
    peelmark::BatchFormSeams batchSeams;
    batchSeams.showError = [&error](const QString &message) { error = message; };
    auto *batch = new peelmark::TFormBatch(&form, batchSeams);
    batch->show();
    const QString output = WorkFolder().filePath(QStringLiteral("peelmark-out"));
    batch->outputFolderEdit->setText(output);
    batch->fileList->setText(inputs.files.join(QStringLiteral("\r\n")));

    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(output);
        state.ResumeTiming();
        const double before = CpuSeconds(RUSAGE_SELF);
        batch->startClicked();
        while (batch->isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        cpu += CpuSeconds(RUSAGE_SELF) - before;
    }
    state.counters["cpu_s"] = cpu;
    if (!error.isEmpty())
        state.SkipWithError(error.toStdString().c_str());
    else if (QDir(output).entryList(QDir::Files).size() != inputs.files.size())
        state.SkipWithError("not every file was written");
    ReportCounters(state, inputs);
    state.counters["peak_rss_MB"] = bench::PeakRssMB();
}
BENCHMARK(BM_BatchWindow)->ArgName("large")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_W3mDumpLoop(benchmark::State &state)
{
    const InputSet &inputs = Inputs(int(state.range(0)));
    if (!inputs.error.isEmpty()) {
        state.SkipWithError(inputs.error.toStdString().c_str());
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("w3m")).isEmpty()) {
        state.SkipWithError("w3m is not installed");
        return;
    }
    const QString output = WorkFolder().filePath(QStringLiteral("w3m-out"));
    // w3m keeps its own folder in HOME: it gets one inside the work folder.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), WorkFolder().filePath(QStringLiteral("w3m-home")));
    QDir().mkpath(WorkFolder().filePath(QStringLiteral("w3m-home")));
    const QString loop = QStringLiteral(
        "out=$1; shift; for f in \"$@\"; do w3m -dump -T text/html \"$f\" >\"$out/${f##*/}.txt\" || exit 1; done");
    int exitCode = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        EmptyFolder(output);
        state.ResumeTiming();
        QProcess shell;
        shell.setProcessEnvironment(environment);
        shell.start(QStringLiteral("sh"), QStringList{QStringLiteral("-c"), loop, QStringLiteral("sh"), output}
                                              + inputs.files);
        const double before = CpuSeconds(RUSAGE_CHILDREN);
        shell.waitForFinished(-1);
        cpu += CpuSeconds(RUSAGE_CHILDREN) - before;
        exitCode = shell.exitCode();
    }
    state.counters["cpu_s"] = cpu;
    if (exitCode != 0)
        state.SkipWithError("w3m failed");
    ReportCounters(state, inputs);
}
BENCHMARK(BM_W3mDumpLoop)->ArgName("large")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
