#pragma once

// What the window benchmarks share: the main window shown with a data folder
// of its own, and the process's peak memory.

#include "ui/appform.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace bench {

inline peelmark::AppFormSeams SeamsWithDataFolder(const QString &folder)
{
    peelmark::AppFormSeams seams;
    seams.dataFolder = folder;
    seams.arguments = QStringList();
    return seams;
}

// The main window as the user first sees it, with no command line.
struct ShownWindow {
    QTemporaryDir dataDir;
    peelmark::TAppForm form{SeamsWithDataFolder(dataDir.path())};

    ShownWindow()
    {
        form.show();
        QCoreApplication::processEvents();
    }
};

// The most memory this process has held, in MB.
inline double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

} // namespace bench
