// Processor time that an open about box costs: the box runs its falling
// characters for 10 s while the process's user and system time is counted.
// The target is under 5 % of one core.

#include "settings/identity.h"
#include "ui/aboutbox.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void RunEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_AboutBoxOpen(benchmark::State &state)
{
    using namespace peelmark;
    AppProduct = QStringLiteral("Peelmark");
    AppVersion = QStringLiteral("2.4");
    const int milliseconds = int(state.range(0));
    for (auto _ : state) {
        auto *box = new TAboutBox(AboutBoxSeams{});
        box->show();
        RunEventLoop(1000);  // first paint and glyphs drawn
        const double before = ProcessCpuSeconds();
        RunEventLoop(milliseconds);
        const double used = ProcessCpuSeconds() - before;
        state.counters["cpu_percent_of_one_core"] = used * 100.0 * 1000.0 / milliseconds;
        state.counters["steps"] = double(box->matrix().matrixTick());
        delete box;
    }
}
BENCHMARK(BM_AboutBoxOpen)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
