#include "online/postform.h"

#include "online/curlapi.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <map>

namespace peelmark {

namespace {

QByteArray FormEncode(const QString &text)
{
    // The HTML form encoding: letters, digits and "*-._" stay, a space
    // becomes "+", every other UTF-8 byte is written as %XX.
    QByteArray encoded = text.toUtf8().toPercentEncoding(" *", "~");
    encoded.replace(' ', '+');
    return encoded;
}

bool IsSecureAddress(const QString &address)
{
    return address.toLower().startsWith(QLatin1String("https://"));
}

struct EasyDeleter {
    void operator()(CURL *handle) const { Curl().easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM *handle) const { Curl().multi_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist *list) const { Curl().slist_free_all(list); }
};

// libcurl drops a socket from inside the handling of that socket's own
// notification: its notifier is silenced at once and deleted from the
// event loop.
struct NotifierDeleter {
    void operator()(QSocketNotifier *notifier) const
    {
        notifier->setEnabled(false);
        QObject::disconnect(notifier, nullptr, nullptr, nullptr);
        notifier->deleteLater();
    }
};
using Notifier = std::unique_ptr<QSocketNotifier, NotifierDeleter>;

// Bytes moved so far and whether the connection (TLS included) is up; any
// change counts as activity for the idle time-out.
struct Progress {
    bool connected = false;
    curl_off_t uploaded = 0;
    curl_off_t downloaded = 0;
    long headerBytes = 0;
    bool operator==(const Progress &) const = default;
};

Progress ReadProgress(const CurlApi &curl, CURL *easy, bool secure)
{
    Progress progress;
    curl_off_t connectTime = 0;
    curl.easy_getinfo(easy, secure ? CURLINFO_APPCONNECT_TIME_T : CURLINFO_CONNECT_TIME_T, &connectTime);
    progress.connected = connectTime > 0;
    curl.easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &progress.uploaded);
    curl.easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &progress.downloaded);
    curl.easy_getinfo(easy, CURLINFO_HEADER_SIZE, &progress.headerBytes);
    return progress;
}

// What a post that ran out of its whole time says.
constexpr char kDeadlineMessage[] = "Operation timed out: the reply did not come in time.";

// Milliseconds from now to `deadline`, at least 0 and at most what a timer takes.
int MillisecondsUntil(PostForm::Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - PostForm::Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

} // namespace

// One exchange with its libcurl handles and what they point to; destroying
// it ends the exchange at once.
struct PostForm::Exchange {
    explicit Exchange(PostForm *form)
        : owner(form)
    {
        for (QTimer *timer : {&curlTimer, &idleTimer, &deadlineTimer})
            timer->setSingleShot(true);
        deadlineTimer.setTimerType(Qt::PreciseTimer);
    }
    ~Exchange() { close(); }

    // Leaves the handles and the sockets; nothing more happens afterwards.
    void close()
    {
        // The handle leaves the multi handle before either is cleaned up;
        // libcurl hands back its sockets and its timer through the callbacks
        // meanwhile, so those go last.
        if (added)
            curl->multi_remove_handle(multi.get(), easy.get());
        added = false;
        easy.reset();
        multi.reset();
        sockets.clear();
        for (QTimer *timer : {&curlTimer, &idleTimer, &deadlineTimer})
            timer->stop();
    }
    bool isOpen() const { return bool(multi); }

    // libcurl's callbacks. They only change what is watched; the exchange
    // moves on from the event loop.
    static size_t appendBody(char *data, size_t size, size_t count, void *target)
    {
        auto *exchange = static_cast<Exchange *>(target);
        const size_t total = size * count;
        // Taking less than offered ends the transfer with a write error.
        if (exchange->reply.size() + qsizetype(total) > ServiceReplyLimit) {
            exchange->tooLarge = true;
            return 0;
        }
        exchange->reply.append(data, qsizetype(total));
        return total;
    }
    static int watchSocket(CURL *, curl_socket_t socket, int what, void *target, void *)
    {
        auto *exchange = static_cast<Exchange *>(target);
        if (what == CURL_POLL_REMOVE) {
            exchange->sockets.erase(socket);
            return 0;
        }
        Watch &watch = exchange->sockets[socket];
        exchange->watch(watch.read, socket, QSocketNotifier::Read, what & CURL_POLL_IN);
        exchange->watch(watch.write, socket, QSocketNotifier::Write, what & CURL_POLL_OUT);
        return 0;
    }
    static int setTimer(CURLM *, long timeoutMs, void *target)
    {
        auto *exchange = static_cast<Exchange *>(target);
        // -1 drops the timer; 0 asks for a call as soon as possible, which
        // must not come from inside this callback.
        if (timeoutMs < 0)
            exchange->curlTimer.stop();
        else
            exchange->curlTimer.start(int(std::min<long>(timeoutMs, INT_MAX)));
        return 0;
    }

    void watch(Notifier &notifier, curl_socket_t socket, QSocketNotifier::Type type, bool wanted)
    {
        if (!notifier && !wanted)
            return;
        if (!notifier) {
            notifier.reset(new QSocketNotifier(qintptr(socket), type));
            const int direction = type == QSocketNotifier::Read ? CURL_CSELECT_IN : CURL_CSELECT_OUT;
            QObject::connect(notifier.get(), &QSocketNotifier::activated, owner,
                             [form = owner, direction](QSocketDescriptor ready) {
                                 form->socketReady(qintptr(ready), direction);
                             });
        }
        notifier->setEnabled(wanted);
    }

    PostForm *owner;
    const CurlApi *curl = nullptr;
    bool secure = false;
    // What the handles point to; it outlives them.
    QByteArray url;
    QByteArray body;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray reply;
    bool tooLarge = false;

    std::unique_ptr<CURLM, MultiDeleter> multi;
    std::unique_ptr<CURL, EasyDeleter> easy;
    bool added = false;
    struct Watch {
        Notifier read;
        Notifier write;
    };
    std::map<curl_socket_t, Watch> sockets;
    QTimer curlTimer;      // libcurl's own time-outs and retries
    QTimer idleTimer;      // the wait for data once connected
    QTimer deadlineTimer;  // the whole exchange
    Progress progress;
    // Why the exchange could not even begin; reported from the event loop.
    QString startError;
};

QByteArray EncodeFormFields(const QStringList &fields)
{
    QByteArray body;
    for (const QString &line : fields) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        if (!body.isEmpty())
            body += '&';
        body += FormEncode(line.left(equals));
        body += '=';
        body += FormEncode(line.mid(equals + 1));
    }
    return body;
}

QList<QByteArray> FormPostHeaders(const QString &address)
{
    QList<QByteArray> headers;
    if (IsSecureAddress(address))
        headers << "Connection: close" << "Content-Type: application/x-www-form-urlencoded; charset=utf-8";
    headers << "Expect:";
    return headers;
}

QString DecodeReply(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset;
    for (const QByteArray &parameter : contentType.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (trimmed.toLower().startsWith("charset=")) {
            charset = trimmed.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
            break;
        }
    }
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

PostForm::PostForm(QString address, QStringList fields, int timeoutMs, Clock::time_point deadline, QObject *parent)
    : QObject(parent)
    , m_address(std::move(address))
    , m_fields(std::move(fields))
    , m_timeoutMs(timeoutMs)
    , m_deadline(deadline)
{
    // A program that is ending waits for no reply.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &PostForm::cancel);
}

PostForm::~PostForm() = default;

void PostForm::start()
{
    if (d || m_done)
        return;
    d = std::make_unique<Exchange>(this);
    connect(&d->curlTimer, &QTimer::timeout, this, &PostForm::curlTimerDue);
    connect(&d->idleTimer, &QTimer::timeout, this, &PostForm::idleTimeUp);
    connect(&d->deadlineTimer, &QTimer::timeout, this,
            [this] { fail(QString::fromLatin1(kDeadlineMessage)); });
    try {
        setUp();
    } catch (const std::exception &error) {
        d->close();
        d->startError = QString::fromUtf8(error.what());
        d->curlTimer.start(0);
    }
}

void PostForm::setUp()
{
    if (Clock::now() >= m_deadline)
        throw std::runtime_error(kDeadlineMessage);
    const CurlApi &curl = Curl();
    d->curl = &curl;
    d->secure = IsSecureAddress(m_address);
    d->url = m_address.toUtf8();
    d->body = EncodeFormFields(m_fields);
    for (const QByteArray &line : FormPostHeaders(m_address))
        d->headers.reset(curl.slist_append(d->headers.release(), line.constData()));

    d->easy.reset(curl.easy_init());
    d->multi.reset(curl.multi_init());
    if (!d->easy || !d->multi)
        throw std::runtime_error("The HTTP client could not be created.");

    CURL *handle = d->easy.get();
    curl.easy_setopt(handle, CURLOPT_URL, d->url.constData());
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_POST, 1L);
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, d->body.constData());
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(d->body.size()));
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, d->headers.get());
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeoutMs));
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Exchange::appendBody);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, d.get());
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, d->errorText);
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running when the post is abandoned is left to
    // finish in the background instead of being waited for.
    curl.easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);

    CURLM *multi = d->multi.get();
    curl.multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Exchange::watchSocket);
    curl.multi_setopt(multi, CURLMOPT_SOCKETDATA, d.get());
    curl.multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Exchange::setTimer);
    curl.multi_setopt(multi, CURLMOPT_TIMERDATA, d.get());
    // Adding the handle sets libcurl's timer to "now": the exchange begins
    // on the next pass of the event loop.
    if (curl.multi_add_handle(multi, handle) != CURLM_OK)
        throw std::runtime_error("The HTTP client could not be created.");
    d->added = true;
    if (m_deadline != Clock::time_point::max())
        d->deadlineTimer.start(MillisecondsUntil(m_deadline));
}

void PostForm::cancel()
{
    // Also before start(): an abandoned post is never made.
    m_done = true;
    d.reset();
}

bool PostForm::isRunning() const
{
    return d && !m_done;
}

void PostForm::socketReady(qintptr socket, int direction)
{
    if (!d->isOpen())
        return;
    int running = 0;
    d->curl->multi_socket_action(d->multi.get(), curl_socket_t(socket), direction, &running);
    afterAction();
}

void PostForm::curlTimerDue()
{
    if (!d->startError.isEmpty()) {
        fail(d->startError);
        return;
    }
    if (!d->isOpen())
        return;
    int running = 0;
    d->curl->multi_socket_action(d->multi.get(), CURL_SOCKET_TIMEOUT, 0, &running);
    afterAction();
}

void PostForm::afterAction()
{
    const CurlApi &curl = *d->curl;
    int queued = 0;
    while (CURLMsg *message = curl.multi_info_read(d->multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        const CURLcode result = message->data.result;
        if (d->tooLarge) {
            fail(QStringLiteral("The reply is larger than %1 KiB.").arg(ServiceReplyLimit / 1024));
            return;
        }
        if (result != CURLE_OK) {
            fail(QString::fromUtf8(d->errorText[0] ? d->errorText : curl.easy_strerror(result)));
            return;
        }
        const char *contentType = nullptr;
        curl.easy_getinfo(d->easy.get(), CURLINFO_CONTENT_TYPE, &contentType);
        const QString reply = DecodeReply(d->reply, contentType ? QByteArray(contentType) : QByteArray());
        d->close();
        m_done = true;
        Q_EMIT finished(reply);
        return;
    }
    // The connection phase is bounded by libcurl's connect time-out; once
    // connected, each wait for data by the idle time-out.
    const Progress now = ReadProgress(curl, d->easy.get(), d->secure);
    if (now != d->progress) {
        d->progress = now;
        d->idleTimer.start(m_timeoutMs);
    }
}

void PostForm::idleTimeUp()
{
    if (d->progress.connected)
        fail(QStringLiteral("Operation timed out: no data for %1 milliseconds").arg(m_timeoutMs));
}

void PostForm::fail(const QString &message)
{
    if (m_done)
        return;
    d->close();
    m_done = true;
    Q_EMIT failed(message);
}

} // namespace peelmark
