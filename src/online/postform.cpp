#include "online/postform.h"

#include "online/curlapi.h"

#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <chrono>
#include <memory>

namespace peelmark {

namespace {

// Longest single wait inside the transfer loop; the loop wakes at once on
// stop requests, this only bounds how late the idle check may notice.
constexpr int kPollSliceMs = 100;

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

struct ReplyBody {
    QByteArray bytes;
    bool tooLarge = false;
};

size_t AppendBody(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<ReplyBody *>(target);
    const size_t total = size * count;
    // Taking less than offered ends the transfer with a write error.
    if (body->bytes.size() + qsizetype(total) > ServiceReplyLimit) {
        body->tooLarge = true;
        return 0;
    }
    body->bytes.append(data, qsizetype(total));
    return total;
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

} // namespace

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

std::chrono::milliseconds ServiceDeadline(int timeoutMs)
{
    return std::chrono::milliseconds(2 * qint64(timeoutMs) + 1000);
}

QString PostForm(const QString &address, const QStringList &fields, int timeoutMs, std::stop_token stop,
                 std::chrono::steady_clock::time_point deadline)
{
    using Clock = std::chrono::steady_clock;
    if (stop.stop_requested())
        throw PostFormError("The request was cancelled.");
    auto timedOut = [] { return PostFormError("Operation timed out: the reply did not come in time."); };
    if (Clock::now() >= deadline)
        throw timedOut();
    const CurlApi &curl = Curl();
    const bool secure = IsSecureAddress(address);
    const QByteArray url = address.toUtf8();
    const QByteArray body = EncodeFormFields(fields);

    // Everything the handles point to outlives them.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    for (const QByteArray &line : FormPostHeaders(address))
        headers.reset(curl.slist_append(headers.release(), line.constData()));
    char errorText[CURL_ERROR_SIZE] = {};
    ReplyBody reply;

    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl.multi_init());
    if (!easy || !multi)
        throw PostFormError("The HTTP client could not be created.");

    CURL *handle = easy.get();
    curl.easy_setopt(handle, CURLOPT_URL, url.constData());
    curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(handle, CURLOPT_POST, 1L);
    curl.easy_setopt(handle, CURLOPT_POSTFIELDS, body.constData());
    curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl.easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendBody);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A name lookup still running when the request is abandoned is left to
    // finish in the background instead of being waited for.
    curl.easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);

    if (curl.multi_add_handle(multi.get(), handle) != CURLM_OK)
        throw PostFormError("The HTTP client could not be created.");
    // However the exchange ends, the handle leaves the multi handle before
    // either is cleaned up.
    const auto detach = qScopeGuard([&] { curl.multi_remove_handle(multi.get(), handle); });
    // The stop request wakes the loop below from its wait at once.
    std::stop_callback wake(stop, [&curl, &multi] { curl.multi_wakeup(multi.get()); });

    const auto idleLimit = std::chrono::milliseconds(timeoutMs);
    Progress progress;
    auto lastActivity = Clock::now();
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        curl.multi_perform(multi.get(), &running);
        int queued = 0;
        while (CURLMsg *message = curl.multi_info_read(multi.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (stop.stop_requested()) {
            throw PostFormError("The request was cancelled.");
        }

        // The connection phase is bounded by libcurl's connect time-out;
        // once connected, each wait for data by the idle time-out.
        const Progress now = ReadProgress(curl, handle, secure);
        if (now != progress) {
            progress = now;
            lastActivity = Clock::now();
        }
        const auto idle = Clock::now() - lastActivity;
        if (progress.connected && idle >= idleLimit) {
            throw PostFormError(QStringLiteral("Operation timed out: no data for %1 milliseconds")
                                    .arg(timeoutMs)
                                    .toStdString());
        }
        if (Clock::now() >= deadline)
            throw timedOut();
        const auto left = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(idleLimit - idle),
                                   std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()))
                              .count();
        curl.multi_poll(multi.get(), nullptr, 0, int(std::clamp<long long>(left, 1, kPollSliceMs)), nullptr);
    }

    if (reply.tooLarge)
        throw PostFormError(QStringLiteral("The reply is larger than %1 KiB.").arg(ServiceReplyLimit / 1024).toStdString());
    if (result != CURLE_OK)
        throw PostFormError(errorText[0] ? errorText : curl.easy_strerror(result));
    if (stop.stop_requested())
        throw PostFormError("The request was cancelled.");

    const char *contentType = nullptr;
    curl.easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    return DecodeReply(reply.bytes, contentType ? QByteArray(contentType) : QByteArray());
}

QString PostToService(const QString &address, const QStringList &fields, int timeoutMs, std::stop_token stop,
                      const std::function<void(const std::exception &)> &secureFailed)
{
    const auto deadline = std::chrono::steady_clock::now() + ServiceDeadline(timeoutMs);
    try {
        return PostForm(QStringLiteral("https://") + address, fields, timeoutMs, stop, deadline);
    } catch (const std::exception &error) {
        if (secureFailed)
            secureFailed(error);
    }
    return PostForm(QStringLiteral("http://") + address, fields, timeoutMs, stop, deadline);
}

} // namespace peelmark
