#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <stop_token>

namespace peelmark {

// A form post that did not bring back a reply; the message is the HTTP
// client's own (no connection, TLS failure, time-out, cancelled).
class PostFormError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Posts `fields` ("name=value" lines, in wire order) to `address` as an HTML
// form and returns the response body, decoded by the charset the response
// declares (UTF-8 when it declares none). An address whose scheme is
// "https://" in any case takes the secure path (TLS with the peer's
// certificate and host name verified, "Connection: close", a content type
// naming UTF-8); anything else is posted over plain HTTP.
//
// `timeoutMs` bounds the connection (name lookup, TCP and TLS handshake) and
// each wait for data once connected; `deadline` bounds the whole exchange, so
// that a server sending a byte now and then cannot keep the request alive. A
// reply body of more than ServiceReplyLimit bytes is an error, found as soon
// as it passes the limit. A body with an error status is still the reply.
// Throws PostFormError on failure, also when `stop` is requested while the
// request waits: the call then returns at once, so that a program can end
// without waiting for a time-out.
QString PostForm(const QString &address, const QStringList &fields, int timeoutMs,
                 std::stop_token stop = {},
                 std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

// The most bytes a service reply may hold: both replies are a few short lines.
inline constexpr qsizetype ServiceReplyLimit = 64 * 1024;

// How long PostToService may take in all: both attempts' time-outs and a second.
std::chrono::milliseconds ServiceDeadline(int timeoutMs);

// The service's rule for a post: "https://" + `address` first and, when that
// fails, "http://" + `address`, both within ServiceDeadline(timeoutMs) from
// the call. `secureFailed` hears the secure attempt's error before the plain
// attempt is made. Throws the plain attempt's error when both fail.
QString PostToService(const QString &address, const QStringList &fields, int timeoutMs, std::stop_token stop = {},
                      const std::function<void(const std::exception &)> &secureFailed = {});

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
