#pragma once

// What the window benchmarks share: the main window shown with a data folder
// of its own, and the process's peak memory.

#include "ui/appform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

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
        while (form.isConverting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
    }
};

// How long the window's thread went without running its event loop: a 0 ms
// timer that records the longest gap between its firings while it lives.
class LagProbe
{
public:
    LagProbe()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_longest = std::max(m_longest, m_sinceLast.restart());
        });
        m_sinceLast.start();
        m_timer.start(0);
    }
    // Starts a new measure.
    void restart()
    {
        m_longest = 0;
        m_sinceLast.restart();
    }
    qint64 longestGapMs() const { return std::max(m_longest, m_sinceLast.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
};

// Runs the event loop until the window's conversion (and any that waited
// for it) has ended.
inline void WaitForStrip(const peelmark::TAppForm &form)
{
    while (form.isConverting())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The most memory this process has held, in MB.
inline double PeakRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

} // namespace bench
