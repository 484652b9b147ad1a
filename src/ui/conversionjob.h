#pragma once

#include "strip/stripcommand.h"
#include "text/document.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

template <typename T>
class QFutureWatcher;

namespace peelmark {

// What a conversion job converts, and how.
struct ConversionRequest {
    // The source: the UTF-8 bytes of an editor pane, which the job's thread
    // decodes, or else `text`.
    QString text;
    QByteArray paneBytes;
    // `text` is a document's text, whose final line break the pane does not
    // show: the conversion goes without it.
    bool dropFinalBreak = false;
    StripMethod method = StripMethod::Regex;
    bool ignoreWhitespaces = true;
    // The document the conversion writes its result into: what it holds
    // stands when the conversion fails before writing.
    Document result;
    // The result is also given as the UTF-8 text a pane shows when it holds
    // at most this many characters; below zero: never.
    qsizetype paneLimit = -1;
};

// What a finished job gives.
struct ConversionResult {
    Document document;
    qint64 wordCount = 0;
    // The document as a pane shows it (lines joined by CR LF, none after the
    // last), as UTF-8; null when not asked for or above the limit.
    QByteArray paneBytes;
};

// One run of the Strip command's logic for the window, off the window's
// thread: the fast methods on a worker thread, the browser method through
// the application thread's helper, driven by its own signals. The window
// never waits: the job ends with finished(), failed() or stopped() from the
// event loop. A job runs once; stop() ends it at once, whatever it is doing
// (a worker busy with a fast method finishes unseen, and its result is
// dropped).
class ConversionJob : public QObject
{
    Q_OBJECT

public:
    // `conversions` unset: the real ones, the browser method included.
    explicit ConversionJob(const std::optional<StripConversions> &conversions, QObject *parent = nullptr);
    ~ConversionJob() override;

    void start(ConversionRequest request);
    void stop();

    bool isRunning() const { return m_running; }
    // The browser engine is rendering the document now.
    bool isRendering() const { return m_rendering; }
    // The conversion's own time in milliseconds, without the browser
    // engine's start; final once the job has ended.
    quint32 elapsedTicks() const;

    // What the job shares with its worker thread.
    struct Run;

Q_SIGNALS:
    // "Starting the browser engine...", "Rendering... 12 s (Esc to stop)".
    void statusChanged(const QString &text);
    void renderingChanged(bool rendering);
    void finished(const peelmark::ConversionResult &result);
    // `partial` is what the conversion had made when the error ended it.
    void failed(const QString &reason, const peelmark::Document &partial);
    void stopped();

private:
    void showStage(int stage);
    void showRenderingStatus();
    void end();

    std::optional<StripConversions> m_conversions;
    std::shared_ptr<Run> m_run;
    QPointer<QFutureWatcher<void>> m_watcher;
    bool m_running = false;
    bool m_rendering = false;
    quint32 m_started = 0;
    std::optional<quint32> m_elapsed;
    QElapsedTimer m_renderClock;
    QTimer m_renderSeconds;
};

} // namespace peelmark
