#include "render/renderer.h"

#include "render/parserwork.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <cstdint>
#include <memory>
#include <string>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace peelmark::render {

namespace {

// The document reaches the engine through this scheme only: a scheme handler
// has no size limit (setHtml stops at 2 MB) and lets us serve exact UTF-8.
const QByteArray kScheme = QByteArrayLiteral("peelmark-document");

// How long a page gets to begin its navigation, and how many pages may try
// one document.
constexpr std::chrono::milliseconds kStartPatience(150);
constexpr int kStartAttempts = 100;

// The most stack entries the engine's parser may look through for a document
// (see parserwork.h): about 13 seconds of parsing on a machine that passes
// over 150 million entries a second, well within the program's time limit of
// at least a minute, and four orders of magnitude above an 8 MB manual. Far
// past it the parser would outlast the limit, holding the renderer's thread
// so that nothing ends it but the program's kill.
constexpr std::uint64_t kMaxParserSteps = 2'000'000'000;

// Reads the body text in a world of its own, so it runs although the page's
// scripts are switched off, and page scripts cannot tamper with it.
const QString kReadBodyText = QStringLiteral(
    "(function () { var b = document.body; return b ? b.innerText : null; })()");

// A page without a view has a viewport of 0 by 0 pixels, where every word
// would wrap onto a line of its own. The body text does not depend on where
// lines wrap, but laying out a line per word costs a large document much
// time, so the root gets a desktop width before the document is parsed.
const QString kGiveRootAWidth = QStringLiteral(
    "(function () { try { var s = new CSSStyleSheet(); s.replaceSync('html { width: 1024px !important; }');"
    " document.adoptedStyleSheets = [s]; } catch (e) {} })()");

// Lets through nothing but the document itself: no images, style sheets,
// frames, fonts or pings from the network or the file system.
class DocumentOnlyInterceptor final : public QWebEngineUrlRequestInterceptor
{
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (info.requestUrl().scheme().toLatin1() != kScheme)
            info.block(true);
    }
};

// Serves the document of the call that is running, by the number in the URL.
class DocumentSchemeHandler final : public QWebEngineUrlSchemeHandler
{
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void add(const QString &key, const QByteArray &utf8) { m_documents.insert(key, utf8); }
    void remove(const QString &key) { m_documents.remove(key); }

    void requestStarted(QWebEngineUrlRequestJob *job) override
    {
        const auto it = m_documents.constFind(job->requestUrl().path());
        if (it == m_documents.constEnd() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto *buffer = new QBuffer(job);
        buffer->setData(*it);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }

private:
    QHash<QString, QByteArray> m_documents;
};

// Accepts the navigation to its document and nothing after it, so a meta
// refresh cannot replace the document while its text is read. Its console
// stays quiet: blocked requests would otherwise be reported on stderr.
class DocumentPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

    bool navigated() const { return m_navigated; }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_navigated || url.scheme().toLatin1() != kScheme)
            return false;
        m_navigated = true;
        return true;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}

private:
    bool m_navigated = false;
};

// Keeps the document served for the length of one call.
class ServedDocument
{
public:
    ServedDocument(DocumentSchemeHandler *handler, const QString &key, const QByteArray &utf8)
        : m_handler(handler), m_key(key)
    {
        m_handler->add(m_key, utf8);
    }
    ~ServedDocument() { m_handler->remove(m_key); }
    ServedDocument(const ServedDocument &) = delete;
    ServedDocument &operator=(const ServedDocument &) = delete;

private:
    DocumentSchemeHandler *m_handler;
    QString m_key;
};

// What the engine reported; shared with callbacks that may outlive the call.
struct CallState
{
    enum Outcome { Waiting, Done, NotStarted, LoadFailed, Crashed };
    Outcome outcome = Waiting;
    bool reading = false;
    QString text;
    QString errorText;
    QPointer<QEventLoop> loop;

    void finish(Outcome o)
    {
        if (outcome != Waiting)
            return;
        outcome = o;
        if (loop)
            loop->quit();
    }
};

void appendFlag(QByteArray &flags, const QByteArray &flag)
{
    if (flags.split(' ').contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
}

} // namespace

void prepareEngine()
{
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The engine renders documents nobody sees: it needs no GPU, and it must
    // make none of the background requests (updates, metrics) that Chromium
    // makes on its own. Its pages are hidden, which would otherwise lower the
    // renderer's priority while the user waits for the result. These flags
    // live in this process's environment only.
    //
    // The renderer runs inside this process: this process is already the
    // wall between the engine and the editor (a crash ends it, and the
    // program starts a new one, and the kernel confines it: sandbox.h), and a renderer process per page costs a
    // quarter of a second per document, and now and then lets a new page
    // stall for good when it starts while the last page's renderer goes.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    for (const char *flag : {"--disable-background-networking", "--disable-component-update",
                             "--disable-domain-reliability", "--no-pings", "--disable-gpu",
                             "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
                             "--log-level=3", "--single-process", "--disable-dev-shm-usage"})
        appendFlag(flags, flag);
    // Shared memory goes to files in the temporary folder, the helper's
    // private one (see sandbox.h), rather than in /dev/shm: the sandbox
    // then need not open the shared memory of every other program.
    //
    // Chromium's sandbox refuses to start as root. (With the renderer in this
    // process it guards no renderer anyway; see above.)
#if defined(Q_OS_UNIX)
    if (::geteuid() == 0)
        appendFlag(flags, "--no-sandbox");
#endif
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

struct Renderer::Engine
{
    QWebEngineProfile *profile = nullptr;
    DocumentSchemeHandler *handler = nullptr;
    DocumentOnlyInterceptor *interceptor = nullptr;
    quint64 nextDocument = 1;
};

Renderer::Renderer()
    : m_engine(new Engine)
{
    // No storage name: an off-the-record profile that keeps nothing on disk.
    auto *profile = new QWebEngineProfile();
    m_engine->profile = profile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);

    QWebEngineSettings *s = profile->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    s->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::HyperlinkAuditingEnabled, false);
    s->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    s->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    s->setAttribute(QWebEngineSettings::Accelerated2dCanvasEnabled, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
    s->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);

    QWebEngineScript width;
    width.setName(QStringLiteral("root-width"));
    width.setInjectionPoint(QWebEngineScript::DocumentCreation);
    width.setWorldId(QWebEngineScript::ApplicationWorld);
    width.setRunsOnSubFrames(false);
    width.setSourceCode(kGiveRootAWidth);
    profile->scripts()->insert(width);

    m_engine->interceptor = new DocumentOnlyInterceptor();
    profile->setUrlRequestInterceptor(m_engine->interceptor);
    m_engine->handler = new DocumentSchemeHandler();
    profile->installUrlSchemeHandler(kScheme, m_engine->handler);
}

Renderer::~Renderer()
{
    delete m_engine->profile;
    delete m_engine->handler;
    delete m_engine->interceptor;
    delete m_engine;
}

QString Renderer::bodyText(const QByteArray &utf8)
{
    const ParserWork work = estimateParserWork(utf8);
    if (work.steps > kMaxParserSteps)
        throw RefusedDocument("The document nests its elements too deeply for the browser engine ("
                              + std::to_string(work.deepest) + " open one inside another).");
    const QString key = QString::number(m_engine->nextDocument++);
    const ServedDocument served(m_engine->handler, key, utf8);
    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setPath(key);

    for (int attempt = 1;; ++attempt) {
        auto page = std::make_unique<DocumentPage>(m_engine->profile);
        auto state = std::make_shared<CallState>();
        QEventLoop loop;
        state->loop = &loop;

        // Only the load of the document itself counts: a refused meta refresh or
        // frame reports a stopped or failed load of another address.
        DocumentPage *p = page.get();
        QObject::connect(p, &QWebEnginePage::loadingChanged, &loop, [state, p, url](const QWebEngineLoadingInfo &info) {
            if (state->outcome != CallState::Waiting || state->reading || info.url() != url)
                return;
            switch (info.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus:
                return;
            case QWebEngineLoadingInfo::LoadSucceededStatus:
                if (!info.isErrorPage())
                    break;
                [[fallthrough]];
            case QWebEngineLoadingInfo::LoadStoppedStatus:
            case QWebEngineLoadingInfo::LoadFailedStatus:
                state->errorText = info.errorString();
                state->finish(CallState::LoadFailed);
                return;
            }
            state->reading = true;
            p->runJavaScript(kReadBodyText, QWebEngineScript::ApplicationWorld, [state](const QVariant &v) {
                // A missing body (null) or a failed read gives the empty text.
                if (v.typeId() == QMetaType::QString)
                    state->text = v.toString();
                state->finish(CallState::Done);
            });
        });
        QObject::connect(p, &QWebEnginePage::renderProcessTerminated, &loop,
                         [state] { state->finish(CallState::Crashed); });
        // A new page now and then never begins its navigation; another page
        // for the same document does.
        QTimer::singleShot(kStartPatience, &loop, [state, p] {
            if (!p->navigated())
                state->finish(CallState::NotStarted);
        });

        p->load(url);
        if (state->outcome == CallState::Waiting)
            loop.exec();
        state->loop = nullptr;
        page.reset();

        switch (state->outcome) {
        case CallState::Done:
            return std::move(state->text);
        case CallState::NotStarted:
            if (attempt < kStartAttempts)
                continue;
            throw RefusedDocument("The browser engine did not begin to render the document.");
        case CallState::LoadFailed:
            throw RefusedDocument("The browser engine refused the document"
                                  + (state->errorText.isEmpty() ? std::string() : " (" + state->errorText.toStdString() + ")")
                                  + ".");
        case CallState::Crashed:
            throw RefusedDocument("The browser engine stopped while rendering the document.");
        case CallState::Waiting:
            break;
        }
        throw RefusedDocument("The browser engine was stopped before it finished the document.");
    }
}

} // namespace peelmark::render
