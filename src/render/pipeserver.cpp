/*
 * Turns the bytes of a non-blocking input descriptor into requests, a length followed by a
 * document, and writes the answers to the output descriptor. The notifier wakes readAvailable,
 * which keeps partly read headers and documents in members, so a request may arrive in any number
 * of pieces. A complete document goes to serve, which sends the answer before more input is read.
 */
#include "render/pipeserver.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace peelmark::render {

namespace {

bool writeAll(int fd, const char *data, qsizetype size)
{
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next pass offers the
    // other 6. An empty payload succeeds without a write.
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

} // namespace

PipeServer::PipeServer(int in, int out, AnswerFunction answer, QObject *parent)
    : QObject(parent)
    , m_in(in)
    , m_out(out)
    , m_answer(std::move(answer))
    , m_notifier(new QSocketNotifier(qintptr(in), QSocketNotifier::Read, this))
    , m_header(kLengthSize, Qt::Uninitialized)
{
    ::fcntl(m_in, F_SETFL, ::fcntl(m_in, F_GETFL) | O_NONBLOCK);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
}

PipeServer::~PipeServer()
{
    ::close(m_in);
    ::close(m_out);
}

// Reads what has arrived into data[filled, size): false when the input has
// ended or failed; true otherwise, also when more is still to come.
bool PipeServer::readInto(char *data, qsizetype size, qsizetype &filled)
{
    while (filled < size) {
        const ssize_t n = ::read(m_in, data + filled, size_t(size - filled));
        if (n > 0) {
            filled += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the input. An empty pipe returns true, and the caller sees from
        // `filled` that bytes are missing.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
    return true;
}

void PipeServer::readAvailable()
{
    for (;;) {
        if (!m_inDocument) {
            if (!readInto(m_header.data(), kLengthSize, m_headerFilled)) {
                QCoreApplication::quit();
                return;
            }
            if (m_headerFilled < kLengthSize)
                return;
            const quint64 length = decodeLength(m_header);
            // Checked before the cast and the allocation, which need a length that fits qsizetype.
            if (length > kMaxPayload) {
                QCoreApplication::quit();
                return;
            }
            m_headerFilled = 0;
            m_document = QByteArray(qsizetype(length), Qt::Uninitialized);
            m_documentFilled = 0;
            m_inDocument = true;
        }
        // For a length of 0 this returns true without reading, and the empty document is served at
        // once.
        if (!readInto(m_document.data(), m_document.size(), m_documentFilled)) {
            QCoreApplication::quit();
            return;
        }
        if (m_documentFilled < m_document.size())
            return;
        m_inDocument = false;
        serve(std::exchange(m_document, QByteArray()));
    }
}

void PipeServer::serve(const QByteArray &document)
{
    // Rendering runs event loops of its own; the next request is read after
    // the answer, as the protocol has it.
    m_notifier->setEnabled(false);
    if (!send(m_answer(document))) {
        QCoreApplication::exit(1);
        return;
    }
    m_notifier->setEnabled(true);
}

bool PipeServer::send(const Answer &answer)
{
    // A payload of 5 bytes goes out as 14: kind, 8-byte length, payload.
    const QByteArray header = answerHeader(answer.kind, quint64(answer.payload.size()));
    return writeAll(m_out, header.constData(), header.size())
        && writeAll(m_out, answer.payload.constData(), answer.payload.size());
}

} // namespace peelmark::render
