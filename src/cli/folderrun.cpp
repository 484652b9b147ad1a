#include "cli/folderrun.h"

#include "cli/convertfile.h"
#include "cli/folderplan.h"
#include "cli/progressline.h"
#include "cli/stripsettings.h"
#include "platform/heaptuning.h"
#include "platform/stderrline.h"
#include "strip/browserhooks.h"
#include "strip/stripcommand.h"
#include "text/textfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace peelmark {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Creates the output's folders below the root, one name at a time. An entry
// on the way that is a link, or not a folder, stops the file: writing through
// it could reach a place outside the output folder.
class OutputFolders
{
public:
    explicit OutputFolders(QString root)
        : m_root(std::move(root))
    {
    }

    void ensure(const QString &relative)
    {
        if (relative.isEmpty())
            return;
        std::lock_guard lock(m_mutex);
        if (m_ready.contains(relative))
            return;
        QString path = m_root;
        for (const QString &name : relative.split(QLatin1Char('/'))) {
            path += QLatin1Char('/') + name;
            const QByteArray encoded = QFile::encodeName(path);
            struct stat entry {};
            if (::lstat(encoded.constData(), &entry) != 0) {
                if (::mkdir(encoded.constData(), 0777) != 0 && errno != EEXIST)
                    fail(QStringLiteral("Cannot create folder \"%1\": %2")
                             .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(std::strerror(errno))));
                if (::lstat(encoded.constData(), &entry) != 0)
                    fail(QStringLiteral("Cannot create folder \"%1\".").arg(QDir::toNativeSeparators(path)));
            }
            if (S_ISLNK(entry.st_mode))
                fail(QStringLiteral("\"%1\" in the output folder is a link; nothing is written through it.")
                         .arg(QDir::toNativeSeparators(path)));
            if (!S_ISDIR(entry.st_mode))
                fail(QStringLiteral("\"%1\" in the output folder is not a folder.").arg(QDir::toNativeSeparators(path)));
        }
        m_ready.insert(relative);
    }

private:
    QString m_root;
    std::mutex m_mutex;
    QSet<QString> m_ready;
};

// stderr, shared by the jobs: whole lines, and the progress line kept below
// them on a terminal.
class ErrorStream
{
public:
    explicit ErrorStream(bool terminal)
        : m_terminal(terminal)
    {
    }

    void line(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        clearProgress();
        WriteStderrLine(text);
        if (m_terminal && !m_progress.isEmpty()) {
            std::fputs(m_progress.constData(), stderr);
            std::fflush(stderr);
        }
    }

    void progress(const QString &text)
    {
        if (!m_terminal)
            return;
        std::lock_guard lock(m_mutex);
        m_progress = text.toLocal8Bit();
        std::fprintf(stderr, "\r%s\033[K", m_progress.constData());
        std::fflush(stderr);
    }

    void endProgress()
    {
        std::lock_guard lock(m_mutex);
        clearProgress();
        m_progress.clear();
    }

private:
    void clearProgress()
    {
        if (m_terminal && !m_progress.isEmpty()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
        }
    }

    bool m_terminal;
    std::mutex m_mutex;
    QByteArray m_progress;
};

} // namespace

int RunFolderConversion(const QString &inputFolder, const QString &outputFolder, const StripSettings &settings,
                        int jobs, StripConversions (*makeConversions)())
{
    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    ErrorStream errors(terminal);

    QList<FolderTask> tasks;
    try {
        const QFileInfo root(outputFolder);
        if (root.exists() && !root.isDir())
            fail(QStringLiteral("The output \"%1\" is not a folder.").arg(QDir::toNativeSeparators(outputFolder)));
        if (!QDir().mkpath(outputFolder))
            fail(QStringLiteral("Cannot create folder \"%1\".").arg(QDir::toNativeSeparators(outputFolder)));
        tasks = PlanFolderRun(inputFolder, outputFolder);
    } catch (const std::exception &error) {
        errors.line(QString::fromUtf8(error.what()));
        return 1;
    }

    const qsizetype total = tasks.size();
    if (jobs <= 0)
        jobs = QThread::idealThreadCount();
    jobs = int(std::max<qsizetype>(1, std::min<qsizetype>(jobs, total)));

    OutputFolders folders(outputFolder);
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> done{0};
    std::atomic<qsizetype> failed{0};
    std::atomic<qint64> bytes{0};
    std::mutex finishedMutex;
    std::condition_variable finishedSignal;
    int running = jobs;

    auto work = [&] {
        const StripConversions conversions = makeConversions();
        for (qsizetype i = next++; i < total; i = next++) {
            const FolderTask &task = tasks[i];
            try {
                folders.ensure(task.relativeFolder);
                // Only regular files are read: a FIFO or a device among the
                // pages would hold the job, or never end. The output is
                // renamed into place, which replaces whatever entry has its
                // name (a link, a hard link, a FIFO) instead of writing
                // through it.
                ConvertFile(task.input, task.output, settings, conversions, &ReplaceTextFile,
                            InputKinds::RegularOnly);
                bytes += QFileInfo(task.input).size();
            } catch (const std::exception &error) {
                ++failed;
                errors.line(QDir::toNativeSeparators(task.input) + QStringLiteral(": ")
                            + QString::fromUtf8(error.what()));
            } catch (...) {
                ++failed;
                errors.line(QDir::toNativeSeparators(task.input) + QStringLiteral(": An unexpected error occurred."));
            }
            ++done;
        }
        browser::endThreadHelper();
        std::lock_guard lock(finishedMutex);
        --running;
        finishedSignal.notify_all();
    };

    ShareHeapBetweenThreads();
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QThread>> threads;
    for (int j = 0; j < jobs; ++j) {
        threads.emplace_back(QThread::create(work));
        threads.back()->start();
    }
    {
        std::unique_lock lock(finishedMutex);
        while (running > 0) {
            // At most ten redraws a second.
            finishedSignal.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; });
            if (running > 0)
                errors.progress(ProgressText(done, total, bytes, clock.elapsed()));
        }
    }
    for (const auto &thread : threads)
        thread->wait();
    errors.endProgress();

    if (failed > 0 || terminal)
        errors.line(SummaryText(total - failed, failed, bytes, clock.elapsed()));
    return failed > 0 ? 1 : 0;
}

} // namespace peelmark
