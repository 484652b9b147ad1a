#pragma once

#include "render/renderprotocol.h"

#include <QByteArray>
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace peelmark::render {

// Serves the protocol of renderprotocol.h on the event loop: reads a request
// from `in` as its bytes arrive, answers it on `out` through `answer`, then
// waits for the next. Quits the application when the input ends or breaks
// the protocol, or an answer cannot be written.
class PipeServer final : public QObject
{
public:
    using AnswerFunction = std::function<Answer(const QByteArray &document)>;

    // Takes the descriptors; `in` is made non-blocking.
    PipeServer(int in, int out, AnswerFunction answer, QObject *parent = nullptr);
    ~PipeServer() override;

    // Writes an answer that no request asked for (a notice); false when it
    // cannot be written.
    bool send(const Answer &answer);

private:
    void readAvailable();
    bool readInto(char *data, qsizetype size, qsizetype &filled);
    void serve(const QByteArray &document);

    int m_in;
    int m_out;
    AnswerFunction m_answer;
    QSocketNotifier *m_notifier;
    QByteArray m_header;
    qsizetype m_headerFilled = 0;
    QByteArray m_document;
    qsizetype m_documentFilled = 0;
    bool m_inDocument = false;
};

} // namespace peelmark::render
