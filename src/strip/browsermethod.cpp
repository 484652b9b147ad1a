#include "strip/browsermethod.h"
#include "strip/browserhooks.h"

#include "render/helperenvironment.h"
#include "render/renderprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace peelmark {

namespace {

constexpr QLatin1StringView kEndMarker("</html>");
constexpr QLatin1StringView kCompatibilityTag(
    R"(<meta http-equiv="x-ua-compatible" content="ie=edge,chrome=1"/>)");
constexpr QChar kSoftHyphen(0x00AD);
constexpr std::chrono::milliseconds kDefaultTimeout(60000);
// Laying out a large document takes the engine several seconds per megabyte
// on a slow machine, so the bound grows with the document: a fixed one would
// fail documents the engine is still rendering.
constexpr std::chrono::milliseconds kTimeoutPerMegabyte(15000);
// A warm helper answers far sooner than a new one starts; an idle one costs
// memory, so it goes after a while.
constexpr std::chrono::milliseconds kDefaultIdleTimeout(5 * 60 * 1000);

// How often a helper's memory is looked at while it renders.
constexpr std::chrono::milliseconds kMemoryCheckInterval(50);
// The share of the machine's memory that the helpers running at once may use
// together, unless the environment sets a ceiling for each.
constexpr double kMachineMemoryShare = 0.5;
constexpr const char *kMemoryCeilingVariable = "PEELMARK_RENDER_MEMORY_MB";

std::chrono::milliseconds g_timeout = kDefaultTimeout;
std::chrono::milliseconds g_idleTimeout = kDefaultIdleTimeout;
QString g_helperProgram;
qint64 g_memoryCeiling = 0; // bytes; 0: from the environment or the machine
std::atomic<int> g_liveHelpers{0};
// Guards that let user input reach the application thread's wait.
int g_waitsTakingInput = 0;

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + (u'a' - u'A')) : c;
}

// Finds a lower-case ASCII needle, folding only ASCII letters of the text, so
// that characters outside ASCII (the Kelvin sign, say) never match a letter.
qsizetype indexOfAsciiCaseless(QStringView text, QLatin1StringView needle, qsizetype from)
{
    const qsizetype n = needle.size();
    const char16_t first = char16_t(needle[0].unicode());
    const char16_t *data = text.utf16();
    for (qsizetype i = from, last = text.size() - n; i <= last; ++i) {
        if (asciiLower(data[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && asciiLower(data[i + k]) == char16_t(needle[k].unicode()))
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

// The running helper program and the pipe to it. Lives as a child of the
// application object, so the helper ends when the application ends; the
// helper also ends by itself when its input closes, if this process dies.
class RenderHelper final : public QObject
{
public:
    explicit RenderHelper(QObject *parent)
        : QObject(parent)
    {
        ++g_liveHelpers;
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { release(); });
    }
    ~RenderHelper() override
    {
        end();
        --g_liveHelpers;
    }

    qint64 processId() const { return m_process ? m_process->processId() : 0; }

    // Ends the call that is waiting for the helper, if one is.
    void stop()
    {
        if (m_stopCall)
            m_stopCall();
    }

    QString render(const QByteArray &utf8, std::chrono::milliseconds bound);

    // Closes the helper's input, which ends it, without waiting for it.
    void release()
    {
        QProcess *process = takeProcess().release();
        if (!process)
            return;
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->closeWriteChannel();
    }

    // Ends the helper now, killing it when it does not end on its own.
    void end()
    {
        const std::unique_ptr<QProcess> process = takeProcess();
        if (!process)
            return;
        process->closeWriteChannel();
        if (!process->waitForFinished(kGracefulEnd)) {
            process->kill();
            process->waitForFinished(kGracefulEnd);
        }
    }

private:
    static constexpr int kGracefulEnd = 2000; // milliseconds

    void start();
    [[noreturn]] void fail(const std::string &message)
    {
        kill();
        throw std::runtime_error(message);
    }
    void kill()
    {
        if (const std::unique_ptr<QProcess> process = takeProcess()) {
            process->kill();
            process->waitForFinished(kGracefulEnd);
        }
    }

    // The helper's process, no longer ours to watch: null when there is none
    // or it has ended already.
    std::unique_ptr<QProcess> takeProcess()
    {
        m_idle.stop();
        std::unique_ptr<QProcess> process(std::exchange(m_process, nullptr));
        if (!process || process->state() == QProcess::NotRunning)
            return nullptr;
        process->disconnect(this);
        return process;
    }

    QProcess *m_process = nullptr;
    QTimer m_idle;
    std::function<void()> m_stopCall; // set while a call waits
};

QPointer<RenderHelper> g_helper;
// The helper of a thread other than the application's.
thread_local std::unique_ptr<RenderHelper> t_threadHelper;

QString helperProgram()
{
    if (!g_helperProgram.isEmpty())
        return g_helperProgram;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/peelmark-render");
}

// The most memory one helper may hold: the ceiling the environment sets in
// megabytes, else a share of the machine's memory divided among the helpers
// that live at once (one per job of a folder run).
qint64 memoryCeiling()
{
    if (g_memoryCeiling > 0)
        return g_memoryCeiling;
    bool ok = false;
    const qint64 megabytes = qEnvironmentVariableIntValue(kMemoryCeilingVariable, &ok);
    if (ok && megabytes > 0)
        return megabytes * 1024 * 1024;
#if defined(Q_OS_UNIX)
    const qint64 machine = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
    return qint64(double(machine) * kMachineMemoryShare) / std::max(1, g_liveHelpers.load());
#else
    return std::numeric_limits<qint64>::max();
#endif
}

// The resident size of a process in bytes, 0 when it cannot be read.
qint64 residentBytes(qint64 pid)
{
#if defined(Q_OS_LINUX)
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
#else
    Q_UNUSED(pid);
    return 0;
#endif
}

void RenderHelper::start()
{
    const QString program = helperProgram();
    if (!QFileInfo(program).isExecutable())
        throw std::runtime_error("The browser engine cannot be started: its helper program \""
                                 + QDir::toNativeSeparators(program).toStdString() + "\" is missing.");
    auto process = std::make_unique<QProcess>(this);
    process->setProgram(program);
    // Only what the engine reads: see helperenvironment.h.
    process->setProcessEnvironment(
        render::helperEnvironment(QProcessEnvironment::systemEnvironment(), QCoreApplication::applicationPid()));
    // The engine's own reports (graphics set-up, blocked requests) are no
    // messages for the user; failures come back through the pipe or as the
    // helper's end, and are reported by the caller.
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(kGracefulEnd * 5))
        throw std::runtime_error("The browser engine cannot be started: " + process->errorString().toStdString());
    m_process = process.release();
}

// What a helper said of its sandbox (renderprotocol.h), kept until it is
// taken: once in a run of the program, from any thread's helper.
std::mutex g_noticeMutex;
QString g_notice;
bool g_noticeTaken = false;

// Takes the notices from the front of what the helper has sent.
void takeNotices(QByteArray &received)
{
    render::Answer answer;
    while (render::inspectAnswer(received, &answer) == render::AnswerState::Complete
           && answer.kind == render::kAnswerNotice) {
        received.remove(0, 1 + render::kLengthSize + answer.payload.size());
        const std::lock_guard lock(g_noticeMutex);
        if (!g_noticeTaken && g_notice.isEmpty())
            g_notice = QString::fromUtf8(answer.payload);
    }
}

// What the helper did with one call.
struct CallState
{
    enum Outcome { Waiting, Answered, Invalid, Stopped, TimedOut, OutOfMemory, StoppedByUser };
    Outcome outcome = Waiting;
    QByteArray received;
    render::Answer answer;
};

QString RenderHelper::render(const QByteArray &utf8, std::chrono::milliseconds bound)
{
    m_idle.stop();
    if (m_process && m_process->state() != QProcess::Running)
        kill();
    if (!m_process)
        start();

    CallState state;
    QEventLoop loop;
    auto finish = [&state, &loop](CallState::Outcome outcome) {
        if (state.outcome != CallState::Waiting)
            return;
        state.outcome = outcome;
        loop.quit();
    };
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, &loop, [&state, process, &finish] {
        state.received += process->readAllStandardOutput();
        takeNotices(state.received);
        switch (render::inspectAnswer(state.received, &state.answer)) {
        case render::AnswerState::Incomplete:
            return;
        case render::AnswerState::Complete:
            finish(CallState::Answered);
            return;
        case render::AnswerState::Invalid:
            finish(CallState::Invalid);
            return;
        }
    });
    connect(process, &QProcess::finished, &loop, [&finish] { finish(CallState::Stopped); });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&finish] { finish(CallState::TimedOut); });
    timer.start(bound);
    // The engine's own reservations make an address-space limit useless, so
    // the resident size is watched, and the helper ended when it passes the
    // ceiling, long before the machine runs short.
    const qint64 ceiling = memoryCeiling();
    QTimer memory;
    connect(&memory, &QTimer::timeout, &loop, [&finish, process, ceiling] {
        if (residentBytes(process->processId()) > ceiling)
            finish(CallState::OutOfMemory);
    });
    memory.start(kMemoryCheckInterval);

    process->write(render::encodeLength(quint64(utf8.size())));
    process->write(utf8);
    m_stopCall = [&finish] { finish(CallState::StoppedByUser); };
    const auto forgetStop = qScopeGuard([this] { m_stopCall = nullptr; });
    const bool takesInput = g_waitsTakingInput > 0 && QThread::currentThread() == qApp->thread();
    if (state.outcome == CallState::Waiting)
        loop.exec(takesInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);

    switch (state.outcome) {
    case CallState::Answered:
        if (m_process == process && state.received.size() == 1 + render::kLengthSize + state.answer.payload.size()) {
            m_idle.start(g_idleTimeout);
            if (state.answer.kind == render::kAnswerError)
                throw std::runtime_error(state.answer.payload.toStdString());
            return QString::fromUtf8(state.answer.payload);
        }
        // More than one answer to one document: the helper is out of step.
        [[fallthrough]];
    case CallState::Invalid:
        fail("The browser engine gave an answer that cannot be read.");
    case CallState::Stopped:
        fail("The browser engine stopped while rendering the document.");
    case CallState::Waiting:
        // The application quit the event loops (it is closing) before the
        // helper answered.
        fail("The browser engine was stopped before it finished the document.");
    case CallState::OutOfMemory:
        fail("The page needs more memory than the browser engine may use.");
    case CallState::StoppedByUser:
        kill();
        // The next conversion should not wait for the engine's start: the
        // new helper starts it now, while nothing asks anything of it.
        try {
            start();
        } catch (const std::exception &) {
            // The next call reports why the helper cannot start.
        }
        throw ConversionStopped();
    case CallState::TimedOut:
        break;
    }
    const auto seconds = (bound.count() + 999) / 1000;
    fail("The browser engine did not answer within " + std::to_string(seconds)
         + (seconds == 1 ? " second." : " seconds."));
}

RenderHelper &helper()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw std::runtime_error("The browser engine cannot be started without an application object.");
    if (QThread::currentThread() != app->thread()) {
        // A thread of its own (a job of a folder conversion) keeps a helper
        // of its own warm, ended with the thread.
        if (!t_threadHelper)
            t_threadHelper = std::make_unique<RenderHelper>(nullptr);
        return *t_threadHelper;
    }
    if (!g_helper)
        g_helper = new RenderHelper(app);
    return *g_helper;
}

} // namespace

namespace browser {

void setHelperProgram(const QString &path)
{
    g_helperProgram = path;
    if (g_helper)
        g_helper->end();
}

void setResponseTimeout(std::chrono::milliseconds timeout)
{
    g_timeout = timeout.count() > 0 ? timeout : kDefaultTimeout;
}

void setIdleTimeout(std::chrono::milliseconds timeout)
{
    g_idleTimeout = timeout.count() > 0 ? timeout : kDefaultIdleTimeout;
}

void endThreadHelper()
{
    t_threadHelper.reset();
}

void setMemoryCeiling(qint64 bytes)
{
    g_memoryCeiling = std::max<qint64>(0, bytes);
}

qint64 helperProcessId()
{
    return g_helper ? g_helper->processId() : 0;
}

QString prepareDocument(const QString &text)
{
    QStringView view(text);
    const qsizetype end = indexOfAsciiCaseless(view, kEndMarker, 0);
    if (end >= 0)
        view = view.first(end + kEndMarker.size());

    // One pass from left to right; text joined by a removal is not searched again.
    qsizetype hit = indexOfAsciiCaseless(view, kCompatibilityTag, 0);
    if (hit < 0)
        return view.size() == text.size() ? text : view.toString();
    QString out;
    out.reserve(view.size());
    qsizetype from = 0;
    while (hit >= 0) {
        out += view.sliced(from, hit - from);
        from = hit + kCompatibilityTag.size();
        hit = indexOfAsciiCaseless(view, kCompatibilityTag, from);
    }
    out += view.sliced(from);
    return out;
}

} // namespace browser

ConversionStopped::ConversionStopped()
    : std::runtime_error("The conversion was stopped.")
{
}

void StopBrowserConversion()
{
    if (g_helper)
        g_helper->stop();
}

BrowserWaitTakesInput::BrowserWaitTakesInput()
{
    ++g_waitsTakingInput;
}

BrowserWaitTakesInput::~BrowserWaitTakesInput()
{
    --g_waitsTakingInput;
}

QString StripInternetExplorer(const QString &text)
{
    const QByteArray utf8 = browser::prepareDocument(text).toUtf8();
    const std::chrono::milliseconds bound = g_timeout + kTimeoutPerMegabyte * utf8.size() / (1024 * 1024);
    QString result = helper().render(utf8, bound);
    result.remove(kSoftHyphen);
    return result;
}

bool BrowserEngineRunning()
{
    return browser::helperProcessId() != 0;
}

void StartBrowserEngine()
{
    if (!BrowserEngineRunning())
        helper().render(QByteArray(), g_timeout);
}

QString TakeBrowserEngineNotice()
{
    const std::lock_guard lock(g_noticeMutex);
    if (g_notice.isEmpty())
        return {};
    g_noticeTaken = true;
    return std::exchange(g_notice, QString());
}

void SetBrowserEmulation()
{
    // On Windows this writes the FEATURE_BROWSER_EMULATION registry value that
    // puts the system engine into its standards mode. The engine used here
    // always renders in standards mode and reads no such value, so there is
    // nothing to write.
}

} // namespace peelmark
