// peelmark-render: renders HTML documents for the browser-rendering method of
// peelmark, which starts it on first use and talks to it over stdin/stdout
// (see renderprotocol.h). It ends when its input ends: when peelmark closes
// the pipe, goes idle or ends itself, whatever way it ends.
#include "render/renderer.h"
#include "render/renderprotocol.h"

#include <QGuiApplication>
#include <QMetaObject>

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace peelmark::render;

bool readAll(int fd, char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size_t(size));
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Keeps private copies of the protocol's pipes and points the standard
// descriptors elsewhere (stdin at /dev/null, stdout at stderr), so that
// nothing the engine or a library prints can mix with the answers, and the
// engine's own processes do not inherit the pipes.
void takePipes(int &in, int &out)
{
    in = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

} // namespace

int main(int argc, char **argv)
{
    int in = -1;
    int out = -1;
    takePipes(in, out);
    if (in < 0 || out < 0)
        return 1;

    // The helper never shows a window and must work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareEngine();
    QGuiApplication app(argc, argv);
    Renderer renderer;

    // Documents are read on a thread of their own and rendered one after
    // the other on the main thread, which the engine requires. The program
    // sends the next document only after the answer to the last one.
    std::thread reader([&app, &renderer, in, out] {
        for (;;) {
            QByteArray header(kLengthSize, Qt::Uninitialized);
            if (!readAll(in, header.data(), kLengthSize))
                break;
            const quint64 length = decodeLength(header);
            if (length > kMaxPayload)
                break;
            QByteArray document(qsizetype(length), Qt::Uninitialized);
            if (!readAll(in, document.data(), document.size()))
                break;
            QMetaObject::invokeMethod(&app, [&renderer, out, document = std::move(document)]() mutable {
                char kind = kAnswerText;
                QByteArray payload;
                try {
                    payload = renderer.bodyText(document).toUtf8();
                } catch (const std::exception &error) {
                    kind = kAnswerError;
                    payload = error.what();
                }
                document = QByteArray();
                const QByteArray answer = answerHeader(kind, quint64(payload.size()));
                if (!writeAll(out, answer.constData(), answer.size())
                    || !writeAll(out, payload.constData(), payload.size()))
                    QCoreApplication::exit(1);
            }, Qt::QueuedConnection);
        }
        // The program closed the pipe, or ended.
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    reader.detach();

    return app.exec();
}
