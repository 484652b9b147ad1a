#pragma once

#include <QByteArray>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>

namespace peelmark {

// The number of UTF-8 bytes that `text` encodes to (an unpaired surrogate
// counts as the three bytes of its replacement).
inline qsizetype Utf8Length(QStringView text)
{
    // Without branches, so that the loop runs on whole vectors.
    qsizetype size = 0;
    const char16_t *const units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = units[i];
        size += 1 + (c >= 0x80) + (c >= 0x800 && (c < 0xD800 || c > 0xDFFF));
    }
    return size;
}

// Encodes `text` as UTF-8 a piece at a time into one small buffer and hands
// every piece to `take(const char *data, qsizetype size)`, so that a large
// text is never held twice. A surrogate pair is never split between pieces.
template <typename Take>
void EncodeUtf8InPieces(QStringView text, Take &&take)
{
    constexpr qsizetype kChars = 1 << 18;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray buffer(encoder.requiredSpace(std::min(kChars, text.size())), Qt::Uninitialized);
    while (!text.isEmpty()) {
        qsizetype count = std::min(kChars, text.size());
        if (count < text.size() && text.at(count - 1).isHighSurrogate())
            --count;
        const char *end = encoder.appendToBuffer(buffer.data(), text.first(count));
        take(buffer.constData(), qsizetype(end - buffer.constData()));
        text = text.sliced(count);
    }
}

} // namespace peelmark
