/*
 * Round-trips answers through answerHeader and inspectAnswer, then cuts or alters the bytes to see
 * them reported as incomplete or invalid.
 */
#include "render/renderprotocol.h"

#include <gtest/gtest.h>

using namespace peelmark::render;

namespace {

TEST(RenderProtocol, AnswersReadBackAsTheyWereWritten)
{
    struct Case
    {
        char kind;
        QByteArray payload;
        const char *why;
    };
    const Case cases[] = {
        {kAnswerText, QByteArrayLiteral("Hi"), "a short text"},
        {kAnswerText, QByteArray(), "an empty text is an answer too"},
        {kAnswerError, QByteArrayLiteral("refused"), "an error"},
        {kAnswerNotice, QByteArrayLiteral("weaker sandbox"), "a notice before the first answer"},
        {kAnswerText, QByteArray(300, 'x'), "a length above one byte"},
        {kAnswerText, QByteArrayLiteral("a\0b"), "a zero byte is text, not an end"},
    };
    for (const Case &c : cases) {
        QByteArray wire = answerHeader(c.kind, quint64(c.payload.size()));
        wire += c.payload;
        ASSERT_EQ(wire.size(), 1 + kLengthSize + c.payload.size()) << c.why;
        Answer answer;
        EXPECT_EQ(inspectAnswer(wire, &answer), AnswerState::Complete) << c.why;
        EXPECT_EQ(answer.kind, c.kind) << c.why;
        EXPECT_EQ(answer.payload, c.payload) << c.why;
        // For the empty text the missing byte is the last of the length, for the others the last
        // of the payload; both must read as Incomplete.
        EXPECT_EQ(inspectAnswer(wire.chopped(1), nullptr), AnswerState::Incomplete) << c.why << ": one byte short";
    }
    EXPECT_EQ(inspectAnswer(QByteArrayLiteral("X"), nullptr), AnswerState::Invalid) << "no answer kind";
    // Every byte of the length counts: its top byte set makes a length no
    // answer can have, whatever the bytes below it say.
    QByteArray huge = answerHeader(kAnswerText, 2);
    huge.append("Hi", 2);
    // The kind takes index 0 and the length indexes 1 to kLengthSize, lowest byte first, so this
    // index is the length's top byte; 0x80 there adds 2^63 to the 2.
    huge[kLengthSize] = char(0x80);
    EXPECT_EQ(inspectAnswer(huge, nullptr), AnswerState::Invalid) << "a length of 2^63 + 2";
}

} // namespace
