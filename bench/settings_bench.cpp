// Start-up cost of reading a settings.ini that holds many keys (a file that
// grew by accident or was made to slow the program down): 40,000 keys
// (0.8 MB) stay within the 1 MiB the store reads; 100,000 (2.3 MB) are
// refused unread.

#include "settings/settingsstore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <stdexcept>

namespace {

void BM_OpenSettingsWithManyKeys(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QByteArray ini = "\xEF\xBB\xBF[Settings]\r\n";
    for (qint64 i = 0; i < state.range(0); ++i)
        ini += "Key" + QByteArray::number(i) + "=value" + QByteArray::number(i) + "\r\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ini) != ini.size())
        state.SkipWithError("cannot write the settings file");
    file.close();

    for (auto _ : state) {
        try {
            auto store = peelmark::OpenSettingsStore(path);
            benchmark::DoNotOptimize(store);
        } catch (const std::runtime_error &) {
            // Too large: refused before it is read.
        }
    }
    state.SetBytesProcessed(state.iterations() * ini.size());
    state.counters["keys"] = double(state.range(0));
}
BENCHMARK(BM_OpenSettingsWithManyKeys)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
