// The rendering helper's answers as the program reads them from the pipe:
// the bytes arrive in pieces (the first byte sets their size), notices are
// taken from the front, then one answer is looked for, as the browser method
// does. An answer is complete only when all of its payload is there, and the
// length header reads back what was written.

#include "fuzzsupport.h"

#include "render/renderprotocol.h"

using namespace peelmark;
using namespace peelmark::render;

namespace {

// Takes every complete answer from the front of `received`; false when the
// bytes break the protocol.
bool takeAnswers(QByteArray &received)
{
    Answer answer;
    for (;;) {
        const AnswerState state = inspectAnswer(received, &answer);
        if (state == AnswerState::Invalid)
            return false;
        if (state == AnswerState::Incomplete)
            return true;
        const quint64 length = decodeLength(QByteArrayView(received).sliced(1, kLengthSize));
        PEELMARK_FUZZ_CHECK(quint64(answer.payload.size()) == length);
        PEELMARK_FUZZ_CHECK(received.startsWith(QByteArray(answerHeader(answer.kind, length) + answer.payload)));
        // One byte short of the whole answer is never complete.
        const QByteArray shorter = received.first(1 + kLengthSize + answer.payload.size() - 1);
        PEELMARK_FUZZ_CHECK(inspectAnswer(shorter, nullptr) == AnswerState::Incomplete);
        received.remove(0, 1 + kLengthSize + answer.payload.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype piece = qsizetype(data[0]) + 1;
    const QByteArray stream = fuzz::bytesOf(data + 1, size - 1);
    return fuzz::runTimed([&] {
        if (stream.size() >= kLengthSize) {
            const quint64 length = decodeLength(stream);
            PEELMARK_FUZZ_CHECK(encodeLength(length) == stream.first(kLengthSize));
        }
        QByteArray received;
        for (qsizetype at = 0; at < stream.size(); at += piece) {
            received += stream.sliced(at, std::min(piece, stream.size() - at));
            if (!takeAnswers(received))
                return;
        }
    });
}
