#include "text/textfile.h"

#include "text/document.h"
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
    QString text(units + (odd ? 1 : 0), Qt::Uninitialized);
    if (bigEndian)
        qFromBigEndian<quint16>(data, units, text.data());
    else
        qFromLittleEndian<quint16>(data, units, text.data());
    if (odd)
        text[units] = QChar::ReplacementCharacter;
    return text;
}

QByteArray readWholeFile(const QString &fileName)
{
    // Read-only access does not lock the file: other programs may read and
    // write it meanwhile. A folder fails to open like any unopenable file. One
    // read of the whole file is much faster than buffered reading, and the
    // bytes are decoded line by line from it.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
    return data;
}

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

} // namespace

void LoadLinesFromFile(const QString &fileName, DefaultEncoding defaultEncoding, QStringList &lines)
{
    const QByteArray data = readWholeFile(fileName);
    const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData());
    qsizetype size = data.size();

    Encoding encoding = defaultEncoding == DefaultEncoding::Utf8 ? Encoding::Utf8 : Encoding::Windows1252;
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        encoding = Encoding::Utf8;
        bytes += 3;
        size -= 3;
    } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        encoding = Encoding::Utf16LE;
        bytes += 2;
        size -= 2;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        encoding = Encoding::Utf16BE;
        bytes += 2;
        size -= 2;
    }

    // Filled aside, so that the caller's list changes only on success.
    QStringList result;
    switch (encoding) {
    case Encoding::Utf16LE:
    case Encoding::Utf16BE: {
        const QString text = decodeUtf16(reinterpret_cast<const char *>(bytes), size,
                                         encoding == Encoding::Utf16BE);
        result = SplitLines(text);
        break;
    }
    case Encoding::Windows1252:
        detail::ForEachLine(bytes, bytes + size, [&result](const unsigned char *first, const unsigned char *last) {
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
        detail::ForEachLine(bytes, bytes + size, [&](const unsigned char *first, const unsigned char *last) {
            if (first == last) {
                result.append(QString());
                return;
            }
            const QByteArrayView in(first, last - first);
            QString line(decoder.requiredSpace(in.size()), Qt::Uninitialized);
            const QChar *end = decoder.appendToBuffer(line.data(), in);
            if (decoder.hasError())
                fail(QStringLiteral("The file \"%1\" is not valid UTF-8.").arg(fileName));
            line.resize(end - line.constData());
            result.append(std::move(line));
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
