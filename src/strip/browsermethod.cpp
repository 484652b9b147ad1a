#include "strip/browsermethod.h"
#include "strip/browserhooks.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QThread>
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

#include <memory>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace peelmark {

namespace {

// The document reaches the engine through this scheme only: a scheme handler
// has no size limit (setHtml stops at 2 MB) and lets us serve exact UTF-8.
const QByteArray kScheme = QByteArrayLiteral("peelmark-document");

constexpr QLatin1StringView kEndMarker("</html>");
constexpr QLatin1StringView kCompatibilityTag(
    R"(<meta http-equiv="x-ua-compatible" content="ie=edge,chrome=1"/>)");
constexpr QChar kSoftHyphen(0x00AD);
constexpr std::chrono::milliseconds kDefaultTimeout(60000);
// Laying out a large document takes the engine several seconds per megabyte
// on a slow machine, so the bound grows with the document: a fixed one would
// fail documents the engine is still rendering.
constexpr std::chrono::milliseconds kTimeoutPerMegabyte(15000);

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

std::chrono::milliseconds g_timeout = kDefaultTimeout;
browser::PageFactory g_pageFactory;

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

// Serves the documents of the calls that are running, by the number in the URL.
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
// refresh cannot replace the document while its text is read.
class DocumentPage final : public QWebEnginePage
{
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_navigated || url.scheme().toLatin1() != kScheme)
            return false;
        m_navigated = true;
        return true;
    }

private:
    bool m_navigated = false;
};

// The engine's shared parts: one off-the-record profile (nothing is stored on
// disk) with the scheme handler and the interceptor. Pages are per call.
struct Engine
{
    QWebEngineProfile *profile = nullptr;
    DocumentSchemeHandler *handler = nullptr;
    DocumentOnlyInterceptor *interceptor = nullptr;
    quint64 nextDocument = 1;
};

Engine *g_engine = nullptr;

// Runs while the application object is destroyed, before the engine's own
// clean-up (post routines run in reverse order of registration).
void destroyEngine()
{
    if (!g_engine)
        return;
    delete g_engine->profile;
    delete g_engine->handler;
    delete g_engine->interceptor;
    delete g_engine;
    g_engine = nullptr;
}

Engine &engine()
{
    if (g_engine)
        return *g_engine;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw std::runtime_error("The browser engine cannot be created without a graphical application object.");
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        throw std::runtime_error("The browser engine can only be used on the main thread.");
    if (QWebEngineUrlScheme::schemeByName(kScheme).name().isEmpty())
        throw std::runtime_error("The browser engine cannot be created: it was not prepared at program start.");

    auto created = std::make_unique<Engine>();
    created->profile = new QWebEngineProfile();
    created->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    created->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    created->profile->setSpellCheckEnabled(false);

    QWebEngineSettings *s = created->profile->settings();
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
    created->profile->scripts()->insert(width);

    created->interceptor = new DocumentOnlyInterceptor();
    created->profile->setUrlRequestInterceptor(created->interceptor);
    created->handler = new DocumentSchemeHandler();
    created->profile->installUrlSchemeHandler(kScheme, created->handler);

    g_engine = created.release();
    qAddPostRoutine(destroyEngine);
    return *g_engine;
}

QWebEnginePage *makeDefaultPage(QWebEngineProfile *profile)
{
    return new DocumentPage(profile);
}

// What the engine reported; shared with callbacks that may outlive the call.
struct CallState
{
    enum Outcome { Waiting, Done, LoadFailed, Crashed, TimedOut };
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

QString renderBodyText(const QString &document)
{
    Engine &e = engine();

    std::unique_ptr<QWebEnginePage> page;
    try {
        page.reset(g_pageFactory ? g_pageFactory(e.profile) : makeDefaultPage(e.profile));
    } catch (const std::exception &ex) {
        throw std::runtime_error(std::string("The browser engine could not be created: ") + ex.what());
    }
    if (!page)
        throw std::runtime_error("The browser engine could not be created.");

    const QString key = QString::number(e.nextDocument++);
    const QByteArray utf8 = document.toUtf8();
    const ServedDocument served(e.handler, key, utf8);
    const std::chrono::milliseconds bound =
        g_timeout + kTimeoutPerMegabyte * utf8.size() / (1024 * 1024);

    auto state = std::make_shared<CallState>();
    QEventLoop loop;
    state->loop = &loop;

    QUrl url;
    url.setScheme(QString::fromLatin1(kScheme));
    url.setPath(key);

    // Only the load of the document itself counts: a refused meta refresh or
    // frame reports a stopped or failed load of another address.
    QWebEnginePage *p = page.get();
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

    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [state] { state->finish(CallState::TimedOut); });
    timer.start(bound);

    p->load(url);

    if (state->outcome == CallState::Waiting)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    state->loop = nullptr;
    page.reset();

    switch (state->outcome) {
    case CallState::Done:
        return std::move(state->text);
    case CallState::LoadFailed:
        throw std::runtime_error("The browser engine refused the document"
                                 + (state->errorText.isEmpty() ? std::string() : " (" + state->errorText.toStdString() + ")")
                                 + ".");
    case CallState::Crashed:
        throw std::runtime_error("The browser engine stopped while rendering the document.");
    case CallState::Waiting:
        // The application quit the event loops (it is closing) before the
        // engine answered.
        throw std::runtime_error("The browser engine was stopped before it finished the document.");
    case CallState::TimedOut:
        break;
    }
    const auto seconds = (bound.count() + 999) / 1000;
    throw std::runtime_error("The browser engine did not answer within " + std::to_string(seconds)
                             + (seconds == 1 ? " second." : " seconds."));
}

QLoggingCategory::CategoryFilter g_previousLogFilter = nullptr;

void quietEngineReport(QLoggingCategory *category)
{
    if (g_previousLogFilter)
        g_previousLogFilter(category);
    if (qstrcmp(category->categoryName(), "qt.webenginecontext") == 0)
        category->setEnabled(QtInfoMsg, false);
}

void appendFlag(QByteArray &flags, const QByteArray &flag)
{
    if (flags.split(' ').contains(flag))
        return;
    if (!flags.isEmpty())
        flags += ' ';
    flags += flag;
}

} // namespace

namespace browser {

void setPageFactory(PageFactory factory)
{
    g_pageFactory = std::move(factory);
}

void setResponseTimeout(std::chrono::milliseconds timeout)
{
    g_timeout = timeout.count() > 0 ? timeout : kDefaultTimeout;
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

QString StripInternetExplorer(const QString &text)
{
    QString result = renderBodyText(browser::prepareDocument(text));
    result.remove(kSoftHyphen);
    return result;
}

void SetBrowserEmulation()
{
    // On Windows this writes the FEATURE_BROWSER_EMULATION registry value that
    // puts the system engine into its standards mode. The engine used here
    // always renders in standards mode and reads no such value, so there is
    // nothing to write.
}

void PrepareBrowserEngine()
{
    // Idempotent: a second scheme registration or log filter would misbehave.
    static bool prepared = false;
    if (prepared)
        return;
    prepared = true;

    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    // The engine renders documents we never show: it needs no GPU, and it
    // must make none of the background requests (updates, metrics) that
    // Chromium makes on its own. Its pages are hidden, which would otherwise
    // lower the renderer's priority while the user waits for the result.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    for (const char *flag : {"--disable-background-networking", "--disable-component-update",
                             "--disable-domain-reliability", "--no-pings", "--disable-gpu",
                             "--disable-renderer-backgrounding", "--disable-background-timer-throttling"})
        appendFlag(flags, flag);
    // Chromium's sandbox refuses to start as root; as a normal user it stays on.
#if defined(Q_OS_UNIX)
    if (::geteuid() == 0)
        appendFlag(flags, "--no-sandbox");
#endif
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);

    // The engine reports its graphics set-up on stderr when it starts, which
    // would end up in the output of command-line conversions.
    g_previousLogFilter = QLoggingCategory::installFilter(quietEngineReport);
}

} // namespace peelmark
