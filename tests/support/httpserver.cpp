/*
 * Answers HTTP requests on the loopback address from a separate thread. Each accepted socket
 * gathers bytes until they form a whole request, which is recorded and passed to the handler,
 * whose reply is then written. The server and its sockets live on that thread; the handler, the
 * recorded requests and the counters are shared with the test's thread under one mutex.
 */
#include "support/httpserver.h"

#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace peelmark::test {

struct LocalHttpServer::Private {
    QThread thread;
    QTcpServer *server = nullptr;
    // Set before the constructor returns and not changed afterwards, so host() reads it without
    // the mutex.
    quint16 port = 0;
    mutable QMutex mutex;
    Handler handler = [](const Request &) { return Reply{}; };
    QList<Request> requests;
    int tlsAttempts = 0;
    int openConnections = 0;

    void accept(QTcpSocket *socket);
    // Answers once the request in `buffer` is complete; true when it was.
    bool serve(QTcpSocket *socket, const QByteArray &buffer);
};

QByteArray LocalHttpServer::Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

LocalHttpServer::LocalHttpServer()
    : d(std::make_unique<Private>())
{
    d->thread.start();
    d->server = new QTcpServer;
    d->server->moveToThread(&d->thread);
    // Qt still carries out deferred deletions for a thread whose event loop has ended, so the
    // server is destroyed on its own thread.
    QObject::connect(&d->thread, &QThread::finished, d->server, &QObject::deleteLater);
    // The blocking call returns after the lambda has run, so the port, which the system picks, is
    // known when construction ends.
    QMetaObject::invokeMethod(
        d->server,
        [this] {
            d->server->listen(QHostAddress::LocalHost);
            d->port = d->server->serverPort();
            QObject::connect(d->server, &QTcpServer::newConnection, d->server, [this] {
                while (QTcpSocket *socket = d->server->nextPendingConnection())
                    d->accept(socket);
            });
        },
        Qt::BlockingQueuedConnection);
}

LocalHttpServer::~LocalHttpServer()
{
    // Waiting here keeps d alive until no slot on the server thread can use it.
    d->thread.quit();
    d->thread.wait();
}

void LocalHttpServer::Private::accept(QTcpSocket *socket)
{
    // A request may arrive in several pieces; the readyRead connection keeps this state between
    // them.
    auto buffer = std::make_shared<QByteArray>();
    auto answered = std::make_shared<bool>(false);
    {
        QMutexLocker lock(&mutex);
        ++openConnections;
    }
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        {
            QMutexLocker lock(&mutex);
            --openConnections;
        }
        socket->deleteLater();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, answered] {
        *buffer += socket->readAll();
        if (*answered)
            return;
        if (buffer->startsWith('\x16')) {  // a TLS handshake record
            *answered = true;
            {
                QMutexLocker lock(&mutex);
                ++tlsAttempts;
            }
            // abort() emits disconnected at once, and that slot locks the mutex, so the lock above
            // must already be released.
            socket->abort();
            return;
        }
        *answered = serve(socket, *buffer);
    });
}

bool LocalHttpServer::Private::serve(QTcpSocket *socket, const QByteArray &buffer)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
    }
    const qsizetype length = request.header("Content-Length").toLongLong();
    // With headerEnd at 50 and a length of 10, the request is complete at 64 bytes. A missing
    // Content-Length reads as 0.
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);

    Reply reply;
    {
        // The handler runs with the mutex held, so it must not call this server's locking methods:
        // QMutex is not recursive by default.
        QMutexLocker lock(&mutex);
        requests.append(request);
        reply = handler(request);
    }
    if (reply.silent)
        return true;
    QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
    if (!reply.contentType.isEmpty())
        response += "Content-Type: " + reply.contentType + "\r\n";
    const bool holdOpen = reply.announcedLength >= 0;
    response += "Content-Length: " + QByteArray::number(holdOpen ? reply.announcedLength : reply.body.size())
                + "\r\nConnection: close\r\n\r\n";
    if (reply.trickleMs > 0) {
        socket->write(response);
        // As a child of the socket, the timer goes with it if the client hangs up early.
        auto *timer = new QTimer(socket);
        // A 3-byte body at 50 ms sends its bytes at about 50, 100 and 150 ms and closes at 200.
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body = reply.body, sent = qsizetype(0)]() mutable {
            if (sent == body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid(sent++, 1));
        });
        timer->start(reply.trickleMs);
        return true;
    }
    response += reply.body;
    socket->write(response);
    // Bytes still waiting to be written are sent before the connection closes.
    if (!holdOpen)
        socket->disconnectFromHost();
    return true;
}

void LocalHttpServer::setReply(const Reply &reply)
{
    setHandler([reply](const Request &) { return reply; });
}

void LocalHttpServer::setHandler(Handler handler)
{
    QMutexLocker lock(&d->mutex);
    d->handler = std::move(handler);
}

QString LocalHttpServer::host() const
{
    return QStringLiteral("127.0.0.1:%1").arg(d->port);
}

QList<LocalHttpServer::Request> LocalHttpServer::requests() const
{
    QMutexLocker lock(&d->mutex);
    return d->requests;
}

int LocalHttpServer::tlsAttempts() const
{
    QMutexLocker lock(&d->mutex);
    return d->tlsAttempts;
}

int LocalHttpServer::openConnections() const
{
    QMutexLocker lock(&d->mutex);
    return d->openConnections;
}

} // namespace peelmark::test
