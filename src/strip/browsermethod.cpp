#include "strip/browsermethod.h"
#include "strip/browserhooks.h"

#include "render/helperenvironment.h"
#include "render/renderprotocol.h"
#include "strip/helperlaunch.h"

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
#include <signal.h>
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

// The text of a reply, on the thread that asked for it (decoding a large
// page takes a while); throws the error or ConversionStopped.
QString ReplyText(RenderReply reply)
{
    switch (reply.kind) {
    case RenderReply::Text: {
        QString text = QString::fromUtf8(reply.text);
        reply.text = QByteArray();
        text.remove(kSoftHyphen);
        return text;
    }
    case RenderReply::Stopped:
        throw ConversionStopped();
    case RenderReply::Error:
        break;
    }
    throw std::runtime_error(reply.message);
}

// Whether the application thread's helper runs; read by worker threads,
// which may not touch the helper itself.
std::atomic<bool> g_applicationHelperRuns{false};

// The running helper program and the pipe to it. Lives as a child of the
// application object, so the helper ends when the application ends; the
// helper also ends by itself when its input closes, if this process dies.
// Every call is driven by the helper's own signals and timers: renderAsync
// never waits, and render() is a wait around it for callers that may block.
class RenderHelper final : public QObject
{
public:
    using Done = std::function<void(RenderReply)>;

    explicit RenderHelper(QObject *parent)
        : QObject(parent)
    {
        ++g_liveHelpers;
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] { release(); });
    }
    ~RenderHelper() override
    {
        abandonCall();
        end();
        // Helpers killed lately may not have been reaped yet: they go with
        // this object, which must not destroy a process still running.
        for (QProcess *ending : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
            ending->waitForFinished(kGracefulEnd);
        --g_liveHelpers;
    }

    qint64 processId() const { return m_process ? m_process->processId() : 0; }

    // Sends the document and returns at once; `done` hears the reply from
    // the event loop. One call at a time: a second one is refused.
    void renderAsync(const QByteArray &utf8, std::chrono::milliseconds bound, Done done);

    // The same, waiting for the reply in a loop of its own.
    RenderReply render(const QByteArray &utf8, std::chrono::milliseconds bound);

    // Ends the call in progress, if any: the helper is killed, a fresh one
    // starts in the background for the next call, and the call's reply says
    // it was stopped.
    void stop()
    {
        if (m_call)
            finish(Outcome::StoppedByUser);
    }

    // Closes the helper's input, which ends it, without waiting for it.
    void release()
    {
        QProcess *process = takeProcess().release();
        if (!process)
            return;
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
        process->closeWriteChannel();
    }

    // Ends the helper now, killing it when it does not end on its own; for
    // the program's end and for tests that replace the helper.
    void end()
    {
        abandonCall();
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

    enum class Outcome { Answered, Invalid, Stopped, FailedToStart, TimedOut, OutOfMemory, StoppedByUser };

    // One call under way: what has come back so far, and the watchers that
    // end it. Its connections go with it.
    struct Call
    {
        Done done;
        QByteArray received;
        render::Answer answer;
        std::chrono::milliseconds bound{};
        quint64 documentSize = 0;
        // Owns the watchers below and is the end of every connection.
        std::unique_ptr<QObject> context;
        QTimer *limit = nullptr;
        QTimer *memory = nullptr;
    };

    void startProcess();
    void finish(Outcome outcome);
    // Forgets the call in progress without telling its caller.
    void abandonCall()
    {
        if (!m_call)
            return;
        m_call->done = nullptr;
        finish(Outcome::Stopped);
    }
    // Kills the helper without waiting: the process goes once it has ended.
    void kill()
    {
        if (std::unique_ptr<QProcess> process = takeProcess()) {
            if (const pid_t group = pid_t(process->processId()); group > 0)
                ::kill(-group, SIGKILL);
            process->kill();
            QProcess *ending = process.release();
            connect(ending, &QProcess::finished, ending, &QObject::deleteLater);
        }
    }

    // The helper's process, no longer ours to watch: null when there is none
    // or it has ended already.
    std::unique_ptr<QProcess> takeProcess()
    {
        m_idle.stop();
        if (this == g_applicationHelper)
            g_applicationHelperRuns = false;
        std::unique_ptr<QProcess> process(std::exchange(m_process, nullptr));
        if (!process || process->state() == QProcess::NotRunning)
            return nullptr;
        process->disconnect(this);
        return process;
    }

    QProcess *m_process = nullptr;
    QTimer m_idle;
    std::unique_ptr<Call> m_call;

public:
    // The helper of the application's thread, if this is it.
    static inline RenderHelper *g_applicationHelper = nullptr;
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

// The resident size of a process and every process it started (a helper in
// namespaces of its own runs below their launcher) in bytes; what cannot be
// read counts 0.
qint64 residentBytes(qint64 pid)
{
#if defined(Q_OS_LINUX)
    qint64 bytes = 0;
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (statm.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = statm.readAll().split(' ');
        bytes = fields.size() > 1 ? fields[1].toLongLong() * ::sysconf(_SC_PAGESIZE) : 0;
    }
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (const qint64 id = child.trimmed().toLongLong(); id > 0)
                bytes += residentBytes(id);
        }
    }
    return bytes;
#else
    Q_UNUSED(pid);
    return 0;
#endif
}

// The sandbox notice of the program's own side: the helper runs without
// namespaces of its own. Set once, before any helper's notice.
void noteMissingNamespaces(const QString &why);

void RenderHelper::startProcess()
{
    const QString program = helperProgram();
    if (!QFileInfo(program).isExecutable())
        throw std::runtime_error("The browser engine cannot be started: its helper program \""
                                 + QDir::toNativeSeparators(program).toStdString() + "\" is missing.");
    auto process = std::make_unique<QProcess>(this);
    // The program's own helper runs in namespaces of its own where the
    // system gives them; one a test names runs as it is.
    if (g_helperProgram.isEmpty()) {
        const HelperLaunch launch = LaunchHelper(program);
        process->setProgram(launch.program);
        process->setArguments(launch.arguments);
        if (!launch.inNamespaces)
            noteMissingNamespaces(launch.missing);
    } else {
        process->setProgram(program);
    }
    // Only what the engine reads: see helperenvironment.h.
    process->setProcessEnvironment(
        render::helperEnvironment(QProcessEnvironment::systemEnvironment(), QCoreApplication::applicationPid()));
    // The engine's own reports (graphics set-up, blocked requests) are no
    // messages for the user; failures come back through the pipe or as the
    // helper's end, and are reported by the caller.
    process->setStandardErrorFile(QProcess::nullDevice());
    // The helper leads a process group of its own, which goes as a whole
    // when it ends or is killed: a child it leaves behind (one that ignores
    // SIGTERM and holds its pipes) neither outlives it nor keeps a pipe open.
    // (In its namespaces, their end takes everything in them too.)
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    // Not waited for: what is written meanwhile is sent once it runs, and a
    // failure to start ends the call in progress.
    process->start(QIODevice::ReadWrite);
    if (const pid_t group = pid_t(process->processId()); group > 0) {
        connect(process.get(), &QProcess::finished, process.get(), [group] { ::kill(-group, SIGKILL); });
    }
    m_process = process.release();
    if (this == g_applicationHelper)
        g_applicationHelperRuns = true;
}

// What the helper says in words (an error, a notice), as the program shows
// it: cut to 1 KiB and without control characters (C0 but tab and line
// break, DEL, C1), so that it can neither drive a terminal nor flood a
// status bar or a dialog.
QString HelperText(QByteArrayView utf8)
{
    constexpr qsizetype kMaxBytes = 1024;
    QString text = QString::fromUtf8(utf8.first(std::min(utf8.size(), kMaxBytes)));
    // A character cut in half at the end decodes as a replacement: drop it.
    if (utf8.size() > kMaxBytes && text.endsWith(QChar::ReplacementCharacter))
        text.chop(1);
    text.removeIf([](QChar c) {
        const char16_t u = c.unicode();
        return (u < 0x20 && u != u'\t' && u != u'\n') || (u >= 0x7F && u <= 0x9F);
    });
    return text;
}

// What a helper said of its sandbox (renderprotocol.h), kept until it is
// taken: once in a run of the program, from any thread's helper.
std::mutex g_noticeMutex;
QString g_notice;
bool g_noticeTaken = false;

void noteMissingNamespaces(const QString &why)
{
    const std::lock_guard lock(g_noticeMutex);
    if (!g_noticeTaken && g_notice.isEmpty())
        g_notice = QStringLiteral("The browser engine runs without namespaces of its own: ") + why + u'.';
}

// Takes the notices from the front of what the helper has sent.
void takeNotices(QByteArray &received)
{
    render::Answer answer;
    while (render::inspectAnswer(received, &answer) == render::AnswerState::Complete
           && answer.kind == render::kAnswerNotice) {
        received.remove(0, 1 + render::kLengthSize + answer.payload.size());
        const std::lock_guard lock(g_noticeMutex);
        if (!g_noticeTaken && g_notice.isEmpty())
            g_notice = HelperText(answer.payload);
    }
}

void RenderHelper::renderAsync(const QByteArray &utf8, std::chrono::milliseconds bound, Done done)
{
    if (m_call) {
        done({RenderReply::Error, {}, "The browser engine is busy with another document."});
        return;
    }
    m_idle.stop();
    if (m_process && m_process->state() == QProcess::NotRunning)
        kill();
    if (!m_process) {
        try {
            startProcess();
        } catch (const std::exception &error) {
            done({RenderReply::Error, {}, error.what()});
            return;
        }
    }

    m_call = std::make_unique<Call>();
    m_call->done = std::move(done);
    m_call->bound = bound;
    m_call->documentSize = quint64(utf8.size());
    m_call->context = std::make_unique<QObject>();
    QObject *context = m_call->context.get();
    QProcess *process = m_process;
    connect(process, &QProcess::readyReadStandardOutput, context, [this, process] {
        Call &call = *m_call;
        call.received += process->readAllStandardOutput();
        takeNotices(call.received);
        // Never more than the document allows: a helper that says more is
        // not believed, and not let fill this program's memory.
        if (!render::withinBounds(call.received, call.documentSize)) {
            finish(Outcome::Invalid);
            return;
        }
        switch (render::inspectAnswer(call.received, &call.answer)) {
        case render::AnswerState::Incomplete:
            return;
        case render::AnswerState::Complete:
            finish(Outcome::Answered);
            return;
        case render::AnswerState::Invalid:
            finish(Outcome::Invalid);
            return;
        }
    });
    connect(process, &QProcess::finished, context, [this] { finish(Outcome::Stopped); });
    connect(process, &QProcess::errorOccurred, context, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(Outcome::FailedToStart);
    });
    auto *timer = m_call->limit = new QTimer(context);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, context, [this] { finish(Outcome::TimedOut); });
    timer->start(bound);
    // The engine's own reservations make an address-space limit useless, so
    // the resident size is watched, and the helper ended when it passes the
    // ceiling, long before the machine runs short.
    auto *memory = m_call->memory = new QTimer(context);
    connect(memory, &QTimer::timeout, context, [this, process, ceiling = memoryCeiling()] {
        if (residentBytes(process->processId()) > ceiling)
            finish(Outcome::OutOfMemory);
    });
    memory->start(kMemoryCheckInterval);

    process->write(render::encodeLength(quint64(utf8.size())));
    process->write(utf8);
}

void RenderHelper::finish(Outcome outcome)
{
    // The call ends here; its watchers go once the signal that ended it has
    // been delivered.
    std::unique_ptr<Call> call = std::move(m_call);
    if (!call)
        return;
    call->limit->stop();
    call->memory->stop();
    QObject *context = call->context.release();
    if (m_process)
        m_process->disconnect(context);
    context->deleteLater();

    RenderReply reply;
    reply.kind = RenderReply::Error;
    switch (outcome) {
    case Outcome::Answered:
        if (call->received.size() == 1 + render::kLengthSize + call->answer.payload.size()) {
            m_idle.start(g_idleTimeout);
            if (call->answer.kind == render::kAnswerError) {
                reply.message = HelperText(call->answer.payload).toStdString();
            } else {
                reply.kind = RenderReply::Text;
                reply.text = std::move(call->answer.payload);
            }
            break;
        }
        // More than one answer to one document: the helper is out of step.
        [[fallthrough]];
    case Outcome::Invalid:
        reply.message = "The browser engine gave an answer that cannot be read.";
        break;
    case Outcome::Stopped:
        reply.message = "The browser engine stopped while rendering the document.";
        break;
    case Outcome::FailedToStart:
        reply.message = "The browser engine cannot be started: "
                        + (m_process ? m_process->errorString().toStdString() : std::string("it did not run."));
        break;
    case Outcome::OutOfMemory:
        reply.message = "The page needs more memory than the browser engine may use.";
        break;
    case Outcome::TimedOut: {
        const auto seconds = (call->bound.count() + 999) / 1000;
        reply.message = "The browser engine did not answer within " + std::to_string(seconds)
                        + (seconds == 1 ? " second." : " seconds.");
        break;
    }
    case Outcome::StoppedByUser:
        reply.kind = RenderReply::Stopped;
        break;
    }
    if (reply.kind != RenderReply::Text)
        kill();
    if (outcome == Outcome::StoppedByUser) {
        // The next conversion should not wait for the engine's start: the
        // new helper starts it now, while nothing asks anything of it.
        try {
            startProcess();
        } catch (const std::exception &) {
            // The next call reports why the helper cannot start.
        }
    }
    if (call->done)
        call->done(std::move(reply));
}

RenderReply RenderHelper::render(const QByteArray &utf8, std::chrono::milliseconds bound)
{
    std::optional<RenderReply> reply;
    QEventLoop loop;
    renderAsync(utf8, bound, [&](RenderReply answer) {
        reply = std::move(answer);
        loop.quit();
    });
    if (!reply)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reply) {
        // The application quit the event loops (it is closing) before the
        // helper answered.
        abandonCall();
        kill();
        return {RenderReply::Error, {}, "The browser engine was stopped before it finished the document."};
    }
    return std::move(*reply);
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
    if (!g_helper) {
        g_helper = new RenderHelper(app);
        RenderHelper::g_applicationHelper = g_helper;
    }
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

namespace {

std::chrono::milliseconds boundFor(const QByteArray &utf8)
{
    return g_timeout + kTimeoutPerMegabyte * utf8.size() / (1024 * 1024);
}

} // namespace

QString StripInternetExplorer(const QString &text)
{
    const QByteArray utf8 = browser::prepareDocument(text).toUtf8();
    return ReplyText(helper().render(utf8, boundFor(utf8)));
}

bool BrowserEngineRunning()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        return g_applicationHelperRuns;
    return browser::helperProcessId() != 0;
}

void StartBrowserEngine()
{
    if (!BrowserEngineRunning())
        ReplyText(helper().render(QByteArray(), g_timeout));
}

BrowserLink::BrowserLink(std::function<void()> rendering)
    : m_renderingDocument(std::move(rendering))
{
}

std::shared_ptr<BrowserLink> BrowserLink::create(std::function<void()> rendering)
{
    return std::shared_ptr<BrowserLink>(new BrowserLink(std::move(rendering)));
}

QString BrowserLink::convert(const QString &text)
{
    const QByteArray utf8 = browser::prepareDocument(text).toUtf8();
    return ReplyText(renderOnApplicationThread(utf8, boundFor(utf8), true));
}

void BrowserLink::startEngine()
{
    ReplyText(renderOnApplicationThread(QByteArray(), g_timeout, false));
}

bool BrowserLink::engineRunning() const
{
    return g_applicationHelperRuns;
}

RenderReply BrowserLink::renderOnApplicationThread(const QByteArray &utf8, std::chrono::milliseconds bound,
                                                   bool isDocument)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        throw std::runtime_error("The browser engine cannot be started without an application object.");
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopped)
            throw ConversionStopped();
        m_reply.reset();
    }
    QMetaObject::invokeMethod(app, [self = shared_from_this(), utf8, bound, isDocument] {
        {
            const std::lock_guard lock(self->m_mutex);
            if (self->m_stopped)
                return;
        }
        self->m_rendering = true;
        helper().renderAsync(utf8, bound, [self](RenderReply reply) {
            self->m_rendering = false;
            const std::lock_guard lock(self->m_mutex);
            self->m_reply = std::move(reply);
            self->m_changed.notify_all();
        });
        if (isDocument && self->m_rendering && self->m_renderingDocument)
            self->m_renderingDocument();
    }, Qt::QueuedConnection);

    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stopped || m_reply; });
    if (m_stopped)
        throw ConversionStopped();
    return std::move(*std::exchange(m_reply, std::nullopt));
}

void BrowserLink::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    if (m_rendering && g_helper)
        g_helper->stop();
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
