/*
 * Runs one strip conversion on a worker thread and tells the window by signals how it goes.
 * start() packs the request, the conversions and, for the real browser method, a link into a Run
 * that job and worker share; Convert() fills in its outcome, which end() reads and emits once the
 * watcher reports the finish. Stages come back to showStage() as progress values or through the
 * link's callback. stop() doesn't wait for the worker: it flags the Run, cuts the watcher's
 * connections and emits stopped() itself.
 */
#include "ui/conversionjob.h"

#include "platform/tickcount.h"
#include "strip/browsermethod.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <stdexcept>

namespace peelmark {

namespace {

// The stages a worker reports as its progress value. The last one is the
// range's maximum, which a future always reports, however soon it follows
// the one before.
enum Stage { Converting = 0, StartingEngine = 1, Rendering = 2 };

} // namespace

// Shared by pointer, so it outlives the job when the worker is still busy. The atomics are for
// what the job's thread sets or reads during the run; outcome, result and error are the worker's
// until the watcher reports the end.
struct ConversionJob::Run {
    ConversionRequest request;
    StripConversions conversions;
    // Set for the real browser method: stopping the job stops its rendering.
    std::shared_ptr<BrowserLink> link;
    std::atomic<bool> stopRequested{false};
    // Time spent starting the browser engine, which is not the conversion's.
    std::atomic<quint32> engineStartTicks{0};

    enum class Outcome { Finished, Failed, Stopped };
    Outcome outcome = Outcome::Failed;
    ConversionResult result;
    QString error;
};

namespace {

using Run = ConversionJob::Run;

// The browser conversion as the worker runs it: it stops when the job was
// stopped, starts the engine apart from the conversion (reporting both
// stages), then renders.
Conversion ReportingBrowserConversion(Run &run, QPromise<void> &promise)
{
    StripConversions &conversions = run.conversions;
    // The wrapped function is copied into the lambda because Convert() stores this wrapper in its
    // place: through a reference the wrapper would call itself without end. `run` and `promise`
    // are held by reference, so the wrapper is good only while Convert() runs.
    return [&run, &promise, convert = conversions.browser, running = conversions.browserRunning,
            startEngine = conversions.startBrowser](const QString &text) {
        if (run.stopRequested)
            throw ConversionStopped();
        if (startEngine && !(running && running())) {
            promise.setProgressValue(StartingEngine);
            const quint32 start = TickCount();
            try {
                startEngine();
            } catch (...) {
                // A failed start counts as engine time as well, so the conversion's time leaves it
                // out too.
                run.engineStartTicks += ElapsedTicks(start, TickCount());
                throw;
            }
            run.engineStartTicks += ElapsedTicks(start, TickCount());
        }
        // The real engine says itself when it has the page.
        if (!run.link)
            promise.setProgressValue(Rendering);
        return convert(text);
    };
}

void Convert(Run &run, QPromise<void> &promise)
{
    promise.setProgressRange(Converting, Rendering);
    ConversionRequest &request = run.request;
    Document document = std::move(request.result);
    try {
        // A null array means that `text` is the source; an empty one that isn't null is an empty
        // pane.
        QString source = request.paneBytes.isNull() ? std::move(request.text) : QString::fromUtf8(request.paneBytes);
        request.paneBytes = QByteArray();
        request.text = QString();
        if (request.dropFinalBreak && source.endsWith(QStringView(u"\r\n")))
            source.chop(2);
        if (run.conversions.browser)
            run.conversions.browser = ReportingBrowserConversion(run, promise);
        run.result.wordCount = RunStripCommand(std::move(source), request.method, request.ignoreWhitespaces,
                                               run.conversions, document)
                                   .wordCount;
        // This must come before the document is moved away below. An empty document has no final
        // CR LF to cut.
        if (request.paneLimit >= 0 && document.textLength() <= request.paneLimit)
            run.result.paneBytes = QStringView(document.text()).chopped(document.isEmpty() ? 0 : 2).toUtf8();
        run.result.document = std::move(document);
        run.outcome = Run::Outcome::Finished;
    } catch (const ConversionStopped &) {
        run.outcome = Run::Outcome::Stopped;
    } catch (const std::exception &error) {
        run.outcome = Run::Outcome::Failed;
        run.error = QString::fromUtf8(error.what());
        // The document goes back even on failure, since failed() hands it on as the partial
        // result.
        run.result.document = std::move(document);
    } catch (...) {
        run.outcome = Run::Outcome::Failed;
        run.error = QStringLiteral("An unexpected error occurred.");
        run.result.document = std::move(document);
    }
}

} // namespace

ConversionJob::ConversionJob(const std::optional<StripConversions> &conversions, QObject *parent)
    : QObject(parent)
    , m_conversions(conversions)
{
    m_renderSeconds.setInterval(1000);
    connect(&m_renderSeconds, &QTimer::timeout, this, &ConversionJob::showRenderingStatus);
}

ConversionJob::~ConversionJob()
{
    // A worker waiting for the browser engine is let go.
    if (m_run && m_run->link)
        m_run->link->stop();
}

void ConversionJob::start(ConversionRequest request)
{
    // m_run is never reset, so this also catches a second start after the job has ended.
    Q_ASSERT(!m_running && !m_run);
    auto run = std::make_shared<Run>();
    run->request = std::move(request);
    if (m_conversions) {
        run->conversions = *m_conversions;
    } else {
        run->conversions = DefaultStripConversions();
        // The link can outlive the job through the worker's share of the Run; the QPointer is
        // empty then.
        run->link = BrowserLink::create([job = QPointer<ConversionJob>(this)] {
            if (job)
                job->showStage(Rendering);
        });
        run->conversions.browser = [link = run->link](const QString &text) { return link->convert(text); };
        run->conversions.browserRunning = [link = run->link] { return link->engineRunning(); };
        run->conversions.startBrowser = [link = run->link] { link->startEngine(); };
    }
    m_run = run;
    m_running = true;
    m_started = TickCount();

    auto *watcher = new QFutureWatcher<void>(this);
    m_watcher = watcher;
    // Connected before setFuture(), so that a worker that ends at once is not missed.
    connect(watcher, &QFutureWatcherBase::progressValueChanged, this, &ConversionJob::showStage);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (m_watcher == watcher)
            end();
    });
    watcher->setFuture(QtConcurrent::run([run](QPromise<void> &promise) { Convert(*run, promise); }));
}

quint32 ConversionJob::elapsedTicks() const
{
    if (m_elapsed)
        return *m_elapsed;
    // With 5000 ms since start() and 3000 ms of engine start, the answer is 2000.
    const quint32 engineStart = m_run ? m_run->engineStartTicks.load() : 0;
    return ElapsedTicks(m_started, TickCount()) - engineStart;
}

void ConversionJob::showStage(int stage)
{
    // A stage that arrives after stop() must not start the clock again.
    if (!m_running)
        return;
    if (stage == StartingEngine) {
        Q_EMIT statusChanged(QStringLiteral("Starting the browser engine..."));
    } else if (stage == Rendering && !m_rendering) {
        m_rendering = true;
        m_renderClock.start();
        m_renderSeconds.start();
        showRenderingStatus();
        Q_EMIT renderingChanged(true);
    }
}

void ConversionJob::showRenderingStatus()
{
    // A large page keeps the engine busy for a while: the wait is not silent,
    // and says how it ends.
    const qint64 seconds = m_renderClock.elapsed() / 1000;
    // Whole seconds, rounded down: 12900 ms shows 12 s, and below 1000 ms no number is shown.
    Q_EMIT statusChanged(seconds == 0 ? QStringLiteral("Rendering... (Esc to stop)")
                                      : QStringLiteral("Rendering... %1 s (Esc to stop)").arg(seconds));
}

void ConversionJob::stop()
{
    if (!m_running)
        return;
    m_run->stopRequested = true;
    if (m_run->link)
        m_run->link->stop();
    // The worker's end, whenever it comes, is no longer this job's.
    if (m_watcher)
        m_watcher->disconnect(this);
    m_elapsed = elapsedTicks();
    m_running = false;
    m_renderSeconds.stop();
    // The flag falls before the signal, so a slot that asks isRendering() gets the new answer.
    if (std::exchange(m_rendering, false))
        Q_EMIT renderingChanged(false);
    Q_EMIT stopped();
}

void ConversionJob::end()
{
    m_elapsed = elapsedTicks();
    m_running = false;
    m_renderSeconds.stop();
    if (std::exchange(m_rendering, false))
        Q_EMIT renderingChanged(false);
    // A slot may delete the job: this share keeps the result alive while the signals pass
    // references to it.
    const std::shared_ptr<Run> run = m_run;
    switch (run->outcome) {
    case Run::Outcome::Finished:
        Q_EMIT finished(run->result);
        break;
    case Run::Outcome::Failed:
        Q_EMIT failed(run->error, run->result.document);
        break;
    case Run::Outcome::Stopped:
        Q_EMIT stopped();
        break;
    }
}

} // namespace peelmark
