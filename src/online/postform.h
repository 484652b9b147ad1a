#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace peelmark {

// The most bytes a service reply may hold: both replies are a few short lines.
inline constexpr qsizetype ServiceReplyLimit = 64 * 1024;

// One form post: `fields` ("name=value" lines, in wire order) posted to
// `address` as an HTML form, the response body handed back decoded by the
// charset the response declares (UTF-8 when it declares none). The exchange
// runs on the event loop of the thread the object lives in (libcurl's multi
// interface, its sockets watched by socket notifiers): nothing blocks and
// nothing waits in a loop of its own.
//
// An address whose scheme is "https://" in any case takes the secure path
// (TLS with the peer's certificate and host name verified, "Connection:
// close", a content type naming UTF-8); "http://" the plain path; any other
// scheme fails. Redirects are not followed: only the address's own host is
// contacted.
//
// `timeoutMs` bounds the connection (name lookup, TCP and TLS handshake) and
// each wait for data once connected; `deadline` bounds the whole exchange,
// so that a server sending a byte now and then cannot keep it alive. A reply
// body of more than ServiceReplyLimit bytes is an error, found as soon as it
// passes the limit. A body with an error status is still the reply.
//
// After start(), exactly one of `finished` and `failed` follows, from the
// event loop (never from inside start()), unless the post is abandoned
// first: by cancel(), by destroying it, or by the application's quitting.
// An abandoned post closes its connection at once and reports nothing. Once
// it has reported it holds no connection and does nothing more; a receiver
// may delete it then, from the slot too.
class PostForm : public QObject
{
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    PostForm(QString address, QStringList fields, int timeoutMs,
             Clock::time_point deadline = Clock::time_point::max(), QObject *parent = nullptr);
    ~PostForm() override;

    // Starts the exchange; a second call does nothing.
    void start();
    // Abandons the exchange at once; nothing is reported afterwards.
    void cancel();
    // Started, and neither reported nor abandoned.
    bool isRunning() const;

Q_SIGNALS:
    void finished(const QString &reply);
    // `message` is the HTTP client's own (no connection, TLS failure,
    // time-out, a reply over the limit).
    void failed(const QString &message);

private:
    struct Exchange;

    void setUp();
    // The steps that move the exchange on: a socket is ready, libcurl's
    // timer is due; then what they brought.
    void socketReady(qintptr socket, int direction);
    void curlTimerDue();
    void afterAction();
    void idleTimeUp();
    void fail(const QString &message);

    QString m_address;
    QStringList m_fields;
    int m_timeoutMs;
    Clock::time_point m_deadline;
    bool m_done = false;  // reported or abandoned
    std::unique_ptr<Exchange> d;
};

// The form body: each line split at its first "=", both halves UTF-8 and
// percent-encoded (a space becomes "+"), pairs joined by "&". Lines without
// "=" or with nothing before it are left out.
QByteArray EncodeFormFields(const QStringList &fields);

// The header lines PostForm adds for `address`: on the secure path
// "Connection: close" and the content type naming UTF-8; on both, an empty
// "Expect:" that stops libcurl from holding a larger body back until the
// server's go-ahead.
QList<QByteArray> FormPostHeaders(const QString &address);

// The reply body as text, by the charset parameter of `contentType`
// ("text/plain; charset=ISO-8859-1"); UTF-8 when there is none or the name
// is unknown.
QString DecodeReply(const QByteArray &body, const QByteArray &contentType);

} // namespace peelmark
