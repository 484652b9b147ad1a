#include "text/textfile.h"

#include "text/document.h"
#include "text/largetext.h"
#include "text/linescan.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace peelmark {

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Windows-1252 for every byte. The five bytes the code page leaves undefined
// (81 8D 8F 90 9D) map to the control characters of the same value, so every
// byte decodes and nothing is lost.
constexpr std::array<char16_t, 256> kWindows1252 = [] {
    constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b)
        table[b] = (b >= 0x80 && b < 0xA0) ? high[b - 0x80] : char16_t(b);
    return table;
}();

QString decodeWindows1252(const unsigned char *first, const unsigned char *last)
{
    QString line(last - first, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(line.data());
    for (; first < last; ++first)
        *out++ = kWindows1252[*first];
    return line;
}

// UTF-16 is copied unit by unit, unpaired surrogates included; an odd last
// byte becomes U+FFFD.
QString decodeUtf16(const char *data, qsizetype size, bool bigEndian)
{
    const qsizetype units = size / 2;
    const bool odd = size % 2 != 0;
    QString text = detail::UninitializedLargeText(units + (odd ? 1 : 0));
    if (bigEndian)
        qFromBigEndian<quint16>(data, units, text.data());
    else
        qFromLittleEndian<quint16>(data, units, text.data());
    if (odd)
        text[units] = QChar::ReplacementCharacter;
    return text;
}

// Most lines of most files are plain ASCII, which widens much faster than it
// decodes as UTF-8.
bool isAscii(const unsigned char *p, const unsigned char *end)
{
    unsigned char any = 0;
#ifdef PEELMARK_LINESCAN_SSE2
    __m128i bits = _mm_setzero_si128();
    for (; end - p >= 16; p += 16)
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
    any = _mm_movemask_epi8(bits) != 0 ? 0x80 : 0;
#endif
    for (; p < end; ++p)
        any |= *p;
    return any < 0x80;
}

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

// Reads a file block by block and hands out its lines as byte ranges, so that
// a large file is never held in memory as a whole next to its lines. The
// unfinished line at the end of a block moves to the front of the buffer; a
// line longer than the buffer makes the buffer grow.
class LineReader
{
public:
    explicit LineReader(const QString &fileName) : m_fileName(fileName), m_file(fileName)
    {
        // Read-only access does not lock the file: other programs may read and
        // write it meanwhile. A folder fails to open like any unopenable file.
        if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            fail(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, m_file.errorString()));
        m_buffer.resize(kBlockSize);
    }

    // Reads until the buffer holds at least `count` bytes or the file ends;
    // returns the bytes held.
    QByteArrayView peek(qsizetype count)
    {
        while (m_end - m_begin < count && !m_atEnd)
            fill();
        return QByteArrayView(m_buffer.constData() + m_begin, m_end - m_begin);
    }

    void skip(qsizetype count) { m_begin += count; }

    // The rest of the file as one block of bytes.
    QByteArray readRest()
    {
        QByteArray rest = m_buffer.mid(m_begin, m_end - m_begin);
        m_begin = m_end;
        if (!m_atEnd) {
            rest += m_file.readAll();
            if (m_file.error() != QFileDevice::NoError)
                fail(QStringLiteral("Cannot read file \"%1\": %2").arg(m_fileName, m_file.errorString()));
            m_atEnd = true;
        }
        return rest;
    }

    // Calls f(first, last) for every line by the rule of ForEachLine.
    template <typename F>
    void forEachLine(F &&f)
    {
        for (;;) {
            const auto *base = reinterpret_cast<const unsigned char *>(m_buffer.constData());
            const unsigned char *p = base + m_begin;
            const unsigned char *end = base + m_end;
            if (m_atEnd) {
                detail::ForEachLine(p, end, f);
                m_begin = m_end;
                return;
            }
            // Complete lines only: a CR at the very end of the data may be the
            // first half of a CR LF.
            for (;;) {
                const unsigned char *lineBreak = detail::FindLineBreak(p, end);
                if (lineBreak == end || lineBreak + 1 == end)
                    break;
                f(p, lineBreak);
                p = lineBreak + (lineBreak[0] == '\r' && lineBreak[1] == '\n' ? 2 : 1);
            }
            m_begin = p - base;
            fill();
        }
    }

private:
    static constexpr qsizetype kBlockSize = 1 << 20;

    // Moves the unread bytes to the front and reads more behind them.
    void fill()
    {
        if (m_begin > 0) {
            std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, m_end - m_begin);
            m_end -= m_begin;
            m_begin = 0;
        }
        if (m_end == m_buffer.size())
            m_buffer.resize(m_buffer.size() * 2);
        const qint64 count = m_file.read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (count < 0)
            fail(QStringLiteral("Cannot read file \"%1\": %2").arg(m_fileName, m_file.errorString()));
        m_end += count;
        m_atEnd = count == 0;
    }

    QString m_fileName;
    QFile m_file;
    QByteArray m_buffer;
    qsizetype m_begin = 0; // first unread byte
    qsizetype m_end = 0;   // end of the bytes read
    bool m_atEnd = false;
};

} // namespace

void LoadLinesFromFile(const QString &fileName, DefaultEncoding defaultEncoding, QStringList &lines)
{
    LineReader reader(fileName);

    Encoding encoding = defaultEncoding == DefaultEncoding::Utf8 ? Encoding::Utf8 : Encoding::Windows1252;
    const QByteArrayView head = reader.peek(3);
    if (head.startsWith("\xEF\xBB\xBF")) {
        encoding = Encoding::Utf8;
        reader.skip(3);
    } else if (head.startsWith("\xFF\xFE")) {
        encoding = Encoding::Utf16LE;
        reader.skip(2);
    } else if (head.startsWith("\xFE\xFF")) {
        encoding = Encoding::Utf16BE;
        reader.skip(2);
    }

    // Filled aside, so that the caller's list changes only on success.
    QStringList result;
    switch (encoding) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const QByteArray bytes = reader.readRest();
        result = SplitLines(decodeUtf16(bytes.constData(), bytes.size(), encoding == Encoding::Utf16BE));
        break;
    }
    case Encoding::Windows1252:
        reader.forEachLine([&result](const unsigned char *first, const unsigned char *last) {
            result.append(first == last ? QString() : decodeWindows1252(first, last));
        });
        break;
    case Encoding::Utf8: {
        // Stateless: a sequence cut short by the end of a line is an error of
        // that line, as it would be in the whole text (CR and LF are never
        // continuation bytes). A mark that begins a line after the file's own
        // mark is text, not a second mark.
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        std::vector<QChar> scratch;
        reader.forEachLine([&](const unsigned char *first, const unsigned char *last) {
            if (first == last) {
                result.append(QString());
                return;
            }
            const QByteArrayView in(first, last - first);
            if (isAscii(first, last)) {
                result.append(QString::fromLatin1(in));
                return;
            }
            // Decoded into a scratch buffer sized for the worst case, then
            // copied at its exact length: decoding straight into the line
            // would leave up to three times its size allocated for good.
            const qsizetype needed = decoder.requiredSpace(in.size());
            if (qsizetype(scratch.size()) < needed)
                scratch.resize(needed);
            const QChar *end = decoder.appendToBuffer(scratch.data(), in);
            if (decoder.hasError())
                fail(QStringLiteral("The file \"%1\" is not valid UTF-8.").arg(fileName));
            result.append(QString(scratch.data(), end - scratch.data()));
        });
        break;
    }
    }
    lines = std::move(result);
}

void SaveLinesToFile(const QString &fileName, const QStringList &lines)
{
    // QSaveFile writes a temporary file in the target's folder and renames it
    // over the target on commit; until then the old file stays as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));

    auto writeAll = [&](const char *data, qsizetype size) {
        if (size > 0 && file.write(data, size) != size)
            fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
    };

    // Encoded into a fixed buffer a megabyte at a time, so that a large
    // document is never held twice in memory.
    constexpr qsizetype kChunk = 1 << 20;
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    char *const begin = buffer.data();
    char *out = begin;
    for (const QString &line : lines) {
        const qsizetype needed = encoder.requiredSpace(line.size()) + 2;
        if (needed > kChunk - (out - begin)) {
            writeAll(begin, out - begin);
            out = begin;
            if (needed > kChunk) {
                QByteArray large(needed, Qt::Uninitialized);
                char *end = encoder.appendToBuffer(large.data(), line);
                *end++ = '\r';
                *end++ = '\n';
                writeAll(large.constData(), end - large.constData());
                continue;
            }
        }
        out = encoder.appendToBuffer(out, line);
        *out++ = '\r';
        *out++ = '\n';
    }
    writeAll(begin, out - begin);

    if (!file.commit())
        fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
}

} // namespace peelmark
