#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <limits>

// The pipe between the program and its rendering helper (peelmark-render).
// One request at a time: the program writes a document, the helper answers
// with its text or an error, then waits for the next document. Before its
// first answer the helper may send one notice that answers no document.
//   request:  8-byte length (little-endian) + the document as UTF-8
//   answer:   1 kind byte + 8-byte length (little-endian) + UTF-8 payload
// The length prefix has no limit of its own: a document is as large as the
// program can hold.
namespace peelmark::render {

constexpr qsizetype kLengthSize = 8;
constexpr char kAnswerText = 'T';  // payload: the body text of the document
constexpr char kAnswerError = 'E'; // payload: why the engine refused the document
constexpr char kAnswerNotice = 'N'; // payload: what the user should know of the helper (a weaker sandbox)
// Longer than any byte array can be: a length above it is garbage.
constexpr quint64 kMaxPayload = quint64(std::numeric_limits<qsizetype>::max()) / 2;

inline QByteArray encodeLength(quint64 length)
{
    QByteArray bytes(kLengthSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < kLengthSize; ++i)
        bytes[i] = char((length >> (8 * i)) & 0xFF);
    return bytes;
}

inline quint64 decodeLength(QByteArrayView bytes)
{
    quint64 length = 0;
    for (qsizetype i = 0; i < kLengthSize; ++i)
        length |= quint64(quint8(bytes[i])) << (8 * i);
    return length;
}

inline QByteArray answerHeader(char kind, quint64 length)
{
    // Not `kind + encodeLength(length)`: with QStringBuilder that sum is a
    // builder whose size is wrong for a char operand.
    QByteArray header = encodeLength(length);
    header.prepend(kind);
    return header;
}

// The longest notice a helper may send; the longest answer it may give to a
// document of `documentSize` bytes (a page's text is far shorter than its
// HTML; the allowance covers pages that are nearly all text, in any script).
constexpr quint64 kMaxNotice = 64 * 1024;
inline quint64 maxAnswer(quint64 documentSize)
{
    return 4 * documentSize + 1024 * 1024;
}

// Whether what the helper has sent so far can still be one answer within
// the bounds above (notices in front of it excluded): false as soon as a
// header declares more, or more bytes than any allowed answer have come.
inline bool withinBounds(const QByteArray &received, quint64 documentSize)
{
    if (received.size() < 1 + kLengthSize)
        return true;
    const quint64 limit = received[0] == kAnswerNotice ? kMaxNotice : maxAnswer(documentSize);
    return decodeLength(QByteArrayView(received).sliced(1, kLengthSize)) <= limit
           && quint64(received.size()) <= 1 + kLengthSize + limit;
}

// One answer taken from the front of what the helper has sent so far.
struct Answer {
    char kind = 0;
    QByteArray payload;
};

enum class AnswerState { Incomplete, Complete, Invalid };

// Looks at the bytes received so far: Incomplete until a whole answer is
// there, Invalid when the first byte is no answer kind (the helper is not
// speaking the protocol) or the length cannot be held in memory.
inline AnswerState inspectAnswer(const QByteArray &received, Answer *answer)
{
    if (received.isEmpty())
        return AnswerState::Incomplete;
    const char kind = received[0];
    if (kind != kAnswerText && kind != kAnswerError && kind != kAnswerNotice)
        return AnswerState::Invalid;
    if (received.size() < 1 + kLengthSize)
        return AnswerState::Incomplete;
    const quint64 length = decodeLength(QByteArrayView(received).sliced(1, kLengthSize));
    if (length > kMaxPayload)
        return AnswerState::Invalid;
    if (quint64(received.size() - 1 - kLengthSize) < length)
        return AnswerState::Incomplete;
    if (answer) {
        answer->kind = kind;
        answer->payload = received.sliced(1 + kLengthSize, qsizetype(length));
    }
    return AnswerState::Complete;
}

} // namespace peelmark::render
