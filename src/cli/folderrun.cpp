#include "cli/folderrun.h"

#include "conversion/convertfile.h"
#include "cli/folderplan.h"
#include "cli/progressline.h"
#include "conversion/stripsettings.h"
#include "platform/heaptuning.h"
#include "platform/pinnedfolder.h"
#include "platform/stderrline.h"
#include "strip/browserhooks.h"
#include "strip/stripcommand.h"
#include "text/batchfiles.h"
#include "text/textfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace peelmark {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// The output's folders, each opened once from the folder above it (the root
// from the path the user gave) and created when missing. Every output is
// written relative to its folder's descriptor, so a folder of the tree
// swapped for a link while the run goes never sends a file anywhere else: an
// entry on the way that is a link, or not a folder, stops the file.
class OutputFolders
{
public:
    explicit OutputFolders(PinnedFolder root)
    {
        m_folders.emplace(QString(), std::move(root));
    }

    const PinnedFolder &folder(const QString &relative)
    {
        std::lock_guard lock(m_mutex);
        return folderLocked(relative);
    }

private:
    const PinnedFolder &folderLocked(const QString &relative)
    {
        if (const auto found = m_folders.find(relative); found != m_folders.end())
            return found->second;
        const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
        const PinnedFolder &parent = folderLocked(slash < 0 ? QString() : relative.left(slash));
        PinnedFolder child = parent.child(QFile::encodeName(relative.mid(slash + 1)));
        // Folders are never dropped while the run goes: the jobs keep
        // references to them.
        return m_folders.emplace(relative, std::move(child)).first->second;
    }

    std::mutex m_mutex;
    std::map<QString, PinnedFolder> m_folders;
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
    QStringList problems;
    std::optional<OutputFolders> folders;
    try {
        const QFileInfo root(outputFolder);
        if (root.exists() && !root.isDir())
            fail(QStringLiteral("The output \"%1\" is not a folder.").arg(QDir::toNativeSeparators(outputFolder)));
        // Opened once: a link the user named is followed now, and nothing
        // that takes the path's place later is.
        folders.emplace(PinnedFolder::open(outputFolder, true));
        tasks = PlanFolderRun(inputFolder, outputFolder, &problems);
    } catch (const std::exception &error) {
        errors.line(QString::fromUtf8(error.what()));
        return 1;
    }
    // What the walk could not take fails the run, named, before the files
    // it could.
    for (const QString &problem : std::as_const(problems))
        errors.line(problem);

    const qsizetype total = tasks.size();
    if (jobs <= 0)
        jobs = QThread::idealThreadCount();
    jobs = int(std::max<qsizetype>(1, std::min<qsizetype>(jobs, total)));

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
                const PinnedFolder &folder = folders->folder(task.relativeFolder);
                const QByteArray name = QFile::encodeName(QFileInfo(task.output).fileName());
                // Only regular files are read: a FIFO or a device among the
                // pages would hold the job, or never end. The output is
                // renamed into place, which replaces whatever entry has its
                // name (a link, a hard link, a FIFO) instead of writing
                // through it.
                ConvertFile(
                    task.input, task.output, settings, conversions,
                    [&](const QString &, QStringView text) { ReplaceTextFile(folder, name, text); },
                    InputKinds::RegularOnly);
                bytes += QFileInfo(task.input).size();
            } catch (const std::exception &error) {
                ++failed;
                errors.line(OnOneLine(QDir::toNativeSeparators(task.input)) + QStringLiteral(": ")
                            + QString::fromUtf8(error.what()));
            } catch (...) {
                ++failed;
                errors.line(OnOneLine(QDir::toNativeSeparators(task.input)) + QStringLiteral(": An unexpected error occurred."));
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

    const qsizetype notConverted = failed + problems.size();
    if (notConverted > 0 || terminal)
        errors.line(SummaryText(total - failed, notConverted, bytes, clock.elapsed()));
    return notConverted > 0 ? 1 : 0;
}

} // namespace peelmark
