#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace peelmark::test {

// A small HTTP server on 127.0.0.1 for tests, on a thread of its own so that
// the code under test may block the test's thread while it waits for the
// reply. It records every request and answers with what the handler says.
// A TLS handshake (a secure attempt) is counted and its connection closed,
// so every https:// request to it fails.
class LocalHttpServer
{
public:
    struct Request {
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;  // as sent, in order
        QByteArray body;
        // The value of the first header of that name (any case), or empty.
        QByteArray header(const QByteArray &name) const;
    };
    struct Reply {
        bool silent = false;  // accept the request and never answer
        int status = 200;
        QByteArray contentType = "text/plain";  // no Content-Type header when empty
        QByteArray body = {};
        int trickleMs = 0;  // when above 0: the headers, then one byte of the body per this many ms
        // When 0 or more: the Content-Length sent instead of the body's own;
        // the connection then stays open after the body.
        qsizetype announcedLength = -1;
    };
    using Handler = std::function<Reply(const Request &)>;

    LocalHttpServer();
    ~LocalHttpServer();

    // Answers every later request with `reply` / with what `handler` returns.
    void setReply(const Reply &reply);
    void setHandler(Handler handler);

    // "127.0.0.1:<port>", a service host for the code under test.
    QString host() const;
    QList<Request> requests() const;
    int tlsAttempts() const;
    // Connections accepted and not yet closed, by either side.
    int openConnections() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace peelmark::test
