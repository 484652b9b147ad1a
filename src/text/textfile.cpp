#include "text/textfile.h"

#include "text/document.h"
#include "text/largetext.h"
#include "text/linescan.h"
#include "text/utf8pieces.h"
#include "platform/pinnedfolder.h"
#include "platform/standardstreams.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace peelmark {

namespace {

#if defined(Q_OS_UNIX)
// Waits until a file written in place is on the disk; a test may replace it.
int (*g_syncInPlace)(int) = ::fsync;
qint64 systemPwrite(int fd, const char *data, qint64 size, qint64 offset)
{
    return ::pwrite(fd, data, size_t(size), off_t(offset));
}
PositionedWrite g_writeInPlace = systemPwrite;
bool g_reserveInPlace = true;
// How long an in-place writer waits for another one to finish.
constexpr int kInPlaceLockWaitMs = 5000;
#endif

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

// UTF-16 is copied unit by unit, unpaired surrogates included; an odd last
// byte becomes U+FFFD.
char16_t *decodeUtf16Units(const void *data, qsizetype units, bool bigEndian, char16_t *out)
{
    if (bigEndian)
        qFromBigEndian<quint16>(data, units, out);
    else
        qFromLittleEndian<quint16>(data, units, out);
    return out + units;
}

QString decodeUtf16(const char *data, qsizetype size, bool bigEndian)
{
    const qsizetype units = size / 2;
    const bool odd = size % 2 != 0;
    QString text = detail::UninitializedLargeText(units + (odd ? 1 : 0));
    decodeUtf16Units(data, units, bigEndian, reinterpret_cast<char16_t *>(text.data()));
    if (odd)
        text[units] = QChar::ReplacementCharacter;
    return text;
}

enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

// The encoding a byte-order mark at the start of `head` names, and the
// mark's length; without a mark, the default encoding and no length.
struct Mark {
    Encoding encoding;
    qsizetype length;
};

Mark readMark(QByteArrayView head, DefaultEncoding defaultEncoding)
{
    if (head.startsWith("\xEF\xBB\xBF"))
        return {Encoding::Utf8, 3};
    if (head.startsWith("\xFF\xFE"))
        return {Encoding::Utf16LE, 2};
    if (head.startsWith("\xFE\xFF"))
        return {Encoding::Utf16BE, 2};
    return {defaultEncoding == DefaultEncoding::Utf8 ? Encoding::Utf8 : Encoding::Windows1252, 0};
}

char16_t *decodeWindows1252(const unsigned char *p, const unsigned char *last, char16_t *out)
{
    for (; p < last; ++p)
        *out++ = kWindows1252[*p];
    return out;
}

[[noreturn]] void failNotUtf8(const QString &fileName)
{
    throw TextDecodeError(QStringLiteral("The file \"%1\" is not valid UTF-8.").arg(fileName));
}

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Opens fileName for reading into `file` only when it is a regular file. The
// open itself does not block (O_NONBLOCK: a FIFO without a writer would wait
// for one), and the kind is taken from the opened descriptor, so the file
// cannot be swapped between the check and the read.
void openRegularFile(QFile &file, const QString &fileName)
{
#if defined(Q_OS_UNIX)
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        fail(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, systemMessage(errno)));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        fail(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, systemMessage(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        fail(QStringLiteral("Cannot open file \"%1\": it is not a regular file.").arg(fileName));
    }
    // Reads of a regular file never wait anyway; the flag goes for clarity.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
    }
#else
    const QFileInfo info(fileName);
    if (info.exists() && !info.isFile())
        fail(QStringLiteral("Cannot open file \"%1\": it is not a regular file.").arg(fileName));
    file.setFileName(fileName);
#endif
}

} // namespace

TextDecodeError::TextDecodeError(const QString &message) : std::runtime_error(message.toStdString()) {}

qint64 InputSizeLimit()
{
    // A loaded document takes about twice its bytes as text and as much again
    // while it is converted; beyond an eighth of the memory the machine would
    // swap rather than finish.
    constexpr qint64 kMost = qint64(2) << 30;
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return std::min<qint64>(kMost, qint64(pages) * pageSize / 8);
#endif
    return kMost;
}

namespace {

// Opens fileName for reading as `kinds` allows (see ReadFileBytes).
void openInput(QFile &file, const QString &fileName, InputKinds kinds)
{
    // A closed standard input holds /dev/null since the start: opening it
    // by name would read nothing, which would pass for an empty page.
    static const QString kStandardInputNames[] = {QStringLiteral("/dev/stdin"), QStringLiteral("/dev/fd/0"),
                                                  QStringLiteral("/proc/self/fd/0")};
    if (StandardInputIsClosed() && std::find(std::begin(kStandardInputNames), std::end(kStandardInputNames),
                                              QDir::cleanPath(fileName)) != std::end(kStandardInputNames))
        fail(QStringLiteral("Cannot open file \"%1\": standard input is closed.").arg(fileName));
    // Read-only access does not lock the file: other programs may read and
    // write it meanwhile. A folder fails to open like any unopenable file.
    if (kinds == InputKinds::RegularOnly)
        openRegularFile(file, fileName);
    else
        file.setFileName(fileName);
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, file.errorString()));
}

[[noreturn]] void failTooLarge(const QString &fileName, qint64 limit)
{
    fail(QStringLiteral("Cannot load file \"%1\": it is larger than %2 MiB, the most this program reads.")
             .arg(fileName)
             .arg(limit >> 20));
}

[[noreturn]] void failReading(const QString &fileName, const QFile &file)
{
    fail(QStringLiteral("Cannot read file \"%1\": %2").arg(fileName, file.errorString()));
}

// The size a file that is not a stream announces; refused when it is over
// the limit, before anything is read.
qint64 announcedSize(const QFile &file, const QString &fileName, qint64 limit)
{
    const qint64 expected = file.isSequential() ? 0 : file.size();
    if (expected > limit)
        failTooLarge(fileName, limit);
    return expected;
}

QByteArray readOpenedFile(QFile &file, const QString &fileName, qint64 limit)
{
    // Pipes, FIFOs and devices are read until they end or pass the limit; so
    // is a file that grows while it is read.
    const qint64 expected = announcedSize(file, fileName, limit);
    constexpr qint64 kBlock = 1 << 20;
    // A file of known size gets room for one byte more, which shows that it
    // ended there; a stream starts with a block.
    QByteArray bytes(file.isSequential() ? kBlock : expected + 1, Qt::Uninitialized);
    detail::AdviseHugePages(bytes.constData(), std::size_t(bytes.size()));
    qint64 size = 0;
    for (;;) {
        if (size == bytes.size())
            bytes.resize(std::min<qint64>(std::max<qint64>(size * 2, kBlock), limit + 1));
        const qint64 count = file.read(bytes.data() + size, bytes.size() - size);
        if (count < 0)
            failReading(fileName, file);
        if (count == 0)
            break;
        size += count;
        if (size > limit)
            failTooLarge(fileName, limit);
    }
    bytes.truncate(size);
    if (bytes.capacity() - size > kBlock)
        bytes.squeeze();
    return bytes;
}

// A document's text written a block of decoded characters at a time, each
// line followed by CR LF as it goes: the same text as WriteLinesWithCrLf over
// the whole, without the whole ever being held twice.
class CrLfTextWriter
{
public:
    explicit CrLfTextWriter(qsizetype expected) : m_text(detail::UninitializedLargeText(expected)) {}

    // The next block; a CR at its end waits for the block after it, which
    // may begin with the LF of the same break.
    void write(const char16_t *p, const char16_t *end)
    {
        reserve(2 * (end - p) + 2);
        char16_t *const base = reinterpret_cast<char16_t *>(m_text.data());
        char16_t *out = base + m_size;
        if (m_pendingCr && p < end) {
            m_pendingCr = false;
            out = putBreak(out);
            if (*p == u'\n')
                ++p;
        }
        if (p < end && end[-1] == u'\r') {
            m_pendingCr = true;
            --end;
        }
        // The lines that end in this block get their CR LF; the last one goes
        // on in the next block unless its break was the pending CR.
        const char16_t *lastLine = end;
        while (lastLine > p && lastLine[-1] != u'\r' && lastLine[-1] != u'\n')
            --lastLine;
        out = detail::WriteLinesWithCrLf(p, lastLine, out);
        out = std::copy(lastLine, end, out);
        m_size = out - base;
    }

    // The text, its last line closed with CR LF.
    QString finish()
    {
        if (m_size == 0)
            return QString();
        reserve(2);
        char16_t *const base = reinterpret_cast<char16_t *>(m_text.data());
        if (m_pendingCr || base[m_size - 1] != u'\n')
            m_size = putBreak(base + m_size) - base;
        m_text.truncate(m_size);
        // Text of many multi-byte characters takes far fewer characters than
        // its bytes: the rest goes back.
        if (m_text.capacity() - m_size > m_size / 8)
            m_text.squeeze();
        return std::move(m_text);
    }

private:
    static char16_t *putBreak(char16_t *out)
    {
        *out++ = u'\r';
        *out++ = u'\n';
        return out;
    }

    // Room for `more` characters after the text so far; growing keeps them
    // (a large block is moved by remapping its pages, not by copying).
    void reserve(qsizetype more)
    {
        if (m_size + more > m_text.size())
            m_text.resize(std::max(m_size + more, m_text.size() + m_text.size() / 4));
    }

    QString m_text; // its size is the room written so far or not; m_size the text's
    qsizetype m_size = 0;
    bool m_pendingCr = false;
};

// Where a block of UTF-8 may end so that no sequence is split: before the
// start of a last sequence that lacks bytes. A sequence cut at a block's end
// is an error of its own, and so is it in the whole text, where the byte that
// comes next cannot continue it.
qsizetype completeUtf8(const unsigned char *data, qsizetype size)
{
    for (qsizetype i = size - 1; i >= 0 && i >= size - 4; --i) {
        const unsigned char b = data[i];
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte
        const qsizetype length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        return i + length <= size ? size : i;
    }
    return size; // only continuation bytes: invalid wherever it is cut
}

// Decodes an open file that is not a stream a block at a time, so that its
// bytes are never held whole beside its text. Throws TextDecodeError at the
// first invalid UTF-8 sequence.
QString decodeInBlocks(QFile &file, const QString &fileName, qint64 limit, DefaultEncoding defaultEncoding)
{
    const qint64 expected = announcedSize(file, fileName, limit);
    // A small page is read in one block of about its size (the read after it
    // finds the end), so a one-line page touches a page or two, not the
    // whole block.
    constexpr qsizetype kLargestBlock = 256 * 1024;
    const qsizetype block = qsizetype(std::clamp<qint64>(expected + 1, 4096, kLargestBlock));
    constexpr qsizetype kCarry = 4; // the most bytes left over from a block
    QByteArray bytes(block + kCarry, Qt::Uninitialized);
    const std::unique_ptr<char16_t[]> units(new char16_t[std::size_t(block + kCarry + 1)]);
    // A lone CR or LF grows by one; most pages have a few percent of them.
    CrLfTextWriter writer(qsizetype(expected + expected / 16 + 64));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);

    Encoding encoding = Encoding::Utf8; // set once the mark is read
    bool markRead = false;
    qint64 total = 0;
    qsizetype held = 0;
    for (;;) {
        const qint64 count = file.read(bytes.data() + held, block);
        if (count < 0)
            failReading(fileName, file);
        total += count;
        if (total > limit)
            failTooLarge(fileName, limit);
        const bool atEnd = count == 0;
        held += count;
        const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        qsizetype skip = 0;
        if (!markRead) {
            if (!atEnd && held < 3)
                continue;
            markRead = true;
            const Mark mark = readMark(QByteArrayView(bytes.constData(), held), defaultEncoding);
            encoding = mark.encoding;
            skip = mark.length;
        }
        qsizetype take = held - skip;
        char16_t *decodedEnd = units.get();
        switch (encoding) {
        case Encoding::Windows1252:
            decodedEnd = decodeWindows1252(data + skip, data + skip + take, decodedEnd);
            break;
        case Encoding::Utf8: {
            if (!atEnd)
                take = completeUtf8(data + skip, take);
            auto *const out = reinterpret_cast<QChar *>(units.get());
            decodedEnd = reinterpret_cast<char16_t *>(
                utf8.appendToBuffer(out, QByteArrayView(bytes.constData() + skip, take)));
            if (utf8.hasError())
                failNotUtf8(fileName);
            break;
        }
        case Encoding::Utf16LE:
        case Encoding::Utf16BE: {
            // UTF-16 is copied unit by unit, unpaired surrogates included; an
            // odd last byte of the file becomes U+FFFD.
            const qsizetype pairs = take / 2;
            decodedEnd = decodeUtf16Units(data + skip, pairs, encoding == Encoding::Utf16BE, decodedEnd);
            if (atEnd && take % 2 != 0)
                *decodedEnd++ = QChar::ReplacementCharacter;
            else
                take = pairs * 2;
            break;
        }
        }
        writer.write(units.get(), decodedEnd);
        held -= skip + take;
        std::memmove(bytes.data(), bytes.constData() + skip + take, std::size_t(held));
        if (atEnd)
            break;
    }
    return writer.finish();
}

} // namespace

QByteArray ReadFileBytes(const QString &fileName, qint64 limit, InputKinds kinds)
{
    QFile file;
    openInput(file, fileName, kinds);
    return readOpenedFile(file, fileName, limit);
}

QString DecodeText(const QByteArray &bytes, DefaultEncoding defaultEncoding, const QString &fileName)
{
    const Mark mark = readMark(bytes, defaultEncoding);
    const Encoding encoding = mark.encoding;
    const QByteArrayView data = QByteArrayView(bytes).sliced(mark.length);
    if (encoding == Encoding::Utf16LE || encoding == Encoding::Utf16BE) {
        Document document;
        document.setText(decodeUtf16(data.data(), data.size(), encoding == Encoding::Utf16BE));
        return document.text();
    }

    // Every break that is not CR LF takes one character more than its byte,
    // and a last line without a break two more: counted first, so that the
    // text is one block of the right size.
    const auto *first = reinterpret_cast<const unsigned char *>(data.data());
    const unsigned char *last = first + data.size();
    if (first == last)
        return QString();
    const qsizetype extra = detail::GrowthToCrLf(first, last);

    // The whole text is decoded in one pass, `extra` characters into the
    // block (a byte never gives more than one character), and then moved
    // left line by line as the breaks become CR LF.
    constexpr qsizetype kSlack = 8;
    QString text = detail::UninitializedLargeText(extra + data.size() + kSlack);
    auto *const block = reinterpret_cast<char16_t *>(text.data());
    char16_t *const decoded = block + extra;
    char16_t *decodedEnd = decoded;
    if (encoding == Encoding::Windows1252) {
        decodedEnd = decodeWindows1252(first, last, decodedEnd);
    } else {
        // One call for the whole text finds the same errors as one per line:
        // CR and LF are never part of a sequence. A mark after the file's own
        // mark is text, not a second mark.
        QStringDecoder utf8(QStringDecoder::Utf8,
                            QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        decodedEnd = reinterpret_cast<char16_t *>(utf8.appendToBuffer(reinterpret_cast<QChar *>(decoded), data));
        if (utf8.hasError())
            failNotUtf8(fileName);
    }

    const char16_t *out = detail::WriteLinesWithCrLf(decoded, decodedEnd, block);
    text.truncate(out - block);
    // Text of many multi-byte characters takes far fewer characters than its
    // bytes: the rest goes back.
    if (text.capacity() - text.size() > text.size() / 8)
        text.squeeze();
    return text;
}

void LoadLinesFromFile(const QString &fileName, DefaultEncoding encoding, QStringList &lines, qint64 limit)
{
    lines = SplitLines(DecodeText(ReadFileBytes(fileName, limit), encoding, fileName));
}

QString LoadTextFile(const QString &fileName, InputKinds kinds)
{
    QFile file;
    openInput(file, fileName, kinds);
    const qint64 limit = InputSizeLimit();
    if (!file.isSequential()) {
        // A file that can be read again is decoded as it is read, and read
        // again for Windows-1252 when it is not UTF-8.
        try {
            return decodeInBlocks(file, fileName, limit, DefaultEncoding::Utf8);
        } catch (const TextDecodeError &) {
            if (!file.seek(0))
                failReading(fileName, file);
            return decodeInBlocks(file, fileName, limit, DefaultEncoding::Ansi);
        }
    }
    // A pipe or a FIFO can be read only once: its bytes are kept until they
    // are decoded, twice when needed.
    const QByteArray bytes = readOpenedFile(file, fileName, limit);
    try {
        return DecodeText(bytes, DefaultEncoding::Utf8, fileName);
    } catch (const TextDecodeError &) {
        return DecodeText(bytes, DefaultEncoding::Ansi, fileName);
    }
}

bool WriteAllBytes(QIODevice &device, const char *data, qint64 size)
{
    while (size > 0) {
        const qint64 written = device.write(data, size);
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

namespace {

// How a save reaches its target.
enum class SaveMode {
    Replace,  // write a temporary file beside the target and rename it over
    Truncate, // write into the existing file from its start
    Stream,   // a device, FIFO or socket: just write
};

// The descriptor of this process that fileName names ("/dev/stdout",
// "/dev/fd/1", "/proc/self/fd/1", or a link to one of them), or -1. Opening
// such a name again would start a new file description: at offset 0 for a
// file the shell opened with ">", so the text would overwrite what came
// before it, and not at all for a socket.
int namedDescriptor(const QString &fileName)
{
#if defined(Q_OS_LINUX)
    static const QRegularExpression descriptor(QStringLiteral(
        "^/(?:(?:proc/(?:self|thread-self|(\\d+))|dev)/fd/(\\d+)|dev/(stdin|stdout|stderr))$"));
    static const QString ownProcess = QString::number(::getpid());
    QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    for (int hops = 0; hops < 40; ++hops) {
        const QRegularExpressionMatch match = descriptor.match(path);
        if (match.hasMatch() && (!match.hasCaptured(1) || match.captured(1) == ownProcess)) {
            if (match.hasCaptured(3)) {
                const QString name = match.captured(3);
                return name == QLatin1String("stdin") ? 0 : name == QLatin1String("stdout") ? 1 : 2;
            }
            bool ok = false;
            const int fd = match.captured(2).toInt(&ok);
            return ok ? fd : -1;
        }
        const QFileInfo info(path);
        if (!info.isSymLink())
            return -1;
        path = QDir::cleanPath(info.symLinkTarget());
    }
#else
    Q_UNUSED(fileName);
#endif
    return -1;
}

SaveMode chooseSaveMode(const QString &fileName)
{
#if defined(Q_OS_UNIX)
    struct stat target {};
    if (::stat(QFile::encodeName(fileName).constData(), &target) != 0)
        return SaveMode::Replace; // a new file, or an error that the open reports
    if (!S_ISREG(target.st_mode))
        return SaveMode::Stream;
    // Renaming over a file with other links would leave them the old text,
    // and needs a folder we may write to.
    const QString folder = QFileInfo(QFileInfo(fileName).canonicalFilePath()).absolutePath();
    if (target.st_nlink == 1 && ::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return SaveMode::Replace;
    return SaveMode::Truncate;
#else
    const QFileInfo info(fileName);
    return !info.exists() || info.isFile() ? SaveMode::Replace : SaveMode::Stream;
#endif
}

#if !defined(Q_OS_UNIX)
// Writes the text as UTF-8, a piece at a time.
void writeText(QFileDevice &file, const QString &fileName, QStringView text)
{
    EncodeUtf8InPieces(text, [&](const char *data, qsizetype size) {
        if (!WriteAllBytes(file, data, size))
            fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
    });
}
#else
[[noreturn]] void failSaving(const QString &fileName, int error)
{
    fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, systemMessage(error)));
}

// Writes the text as UTF-8 through a descriptor, at its offset (or its end
// for one opened to append). A descriptor set not to block (a socket someone
// handed over like that) is waited on instead of failing.
void writeTextToDescriptor(int fd, const QString &fileName, QStringView text)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0)
        failSaving(fileName, errno);
    if ((flags & O_ACCMODE) == O_RDONLY)
        failSaving(fileName, EBADF);
    EncodeUtf8InPieces(text, [&](const char *data, qsizetype size) {
        while (size > 0) {
            const ssize_t written = ::write(fd, data, size_t(size));
            if (written >= 0) {
                data += written;
                size -= written;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{fd, POLLOUT, 0};
                ::poll(&ready, 1, -1);
            } else if (errno != EINTR) {
                failSaving(fileName, errno);
            }
        }
    });
}

void writeTextToNewFile(NewFile &file, QStringView text)
{
    EncodeUtf8InPieces(text, [&](const char *data, qsizetype size) { file.write(data, size); });
}

// Writes `size` bytes at `offset`, continuing short writes. Returns the
// error, or 0.
int writeAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const qint64 written = g_writeInPlace(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= written;
        offset += written;
    }
    return 0;
}

// Holds the file for one writer at a time: an exclusive lock for the whole
// in-place write, so that two saves of one file take turns instead of mixing
// their texts. One that cannot get it within a few seconds fails. A file
// system without locks is written without one.
void lockForWriting(int fd, const QString &fileName)
{
    const QDeadlineTimer deadline(kInPlaceLockWaitMs);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)
            return;
        if (errno != EWOULDBLOCK)
            failSaving(fileName, errno);
        if (deadline.hasExpired())
            fail(QStringLiteral("Cannot save file \"%1\": another program is writing it.").arg(fileName));
        ::usleep(20 * 1000);
    }
}

// Replaces the contents of an existing regular file in place (its other hard
// links see the new text) without touching the old text until the new one
// is whole: the new text is written behind the old one (its room reserved
// first where the file system can), then copied to the front, and the file
// cut to its length. Any failure before that copy leaves the old text as it
// was, the partial new text removed. A crash during the copy leaves the
// front of the new text over the old one, followed by the whole new text at
// the end of the file.
void replaceContentsInPlace(int fd, const QString &fileName, QStringView text)
{
    lockForWriting(fd, fileName);
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        failSaving(fileName, errno);
    const qint64 oldSize = info.st_size;
    const qint64 newSize = Utf8Length(text);
    const auto dropCopy = [&](int error) {
        (void)::ftruncate(fd, off_t(oldSize));
        failSaving(fileName, error);
    };

    // A full disk fails here, before anything has changed.
    if (newSize > 0 && g_reserveInPlace
        && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, off_t(oldSize), off_t(newSize)) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        failSaving(fileName, errno);
    qint64 written = 0;
    int error = 0;
    EncodeUtf8InPieces(text, [&](const char *data, qsizetype size) {
        if (error == 0 && (error = writeAt(fd, data, size, oldSize + written)) == 0)
            written += size;
    });
    if (error != 0)
        dropCopy(error);

    // Front to back: the copy lies wholly behind what is written, so each
    // piece is read before anything is written over it.
    QByteArray buffer(int(std::min<qint64>(qint64(1) << 20, std::max<qint64>(written, 1))), Qt::Uninitialized);
    for (qint64 done = 0; done < written;) {
        const ssize_t count = ::pread(fd, buffer.data(), size_t(std::min<qint64>(buffer.size(), written - done)),
                                      off_t(oldSize + done));
        if (count <= 0) {
            if (count < 0 && errno == EINTR)
                continue;
            // Nothing of the old text was written over yet only while done is 0.
            if (done == 0)
                dropCopy(count < 0 ? errno : EIO);
            failSaving(fileName, count < 0 ? errno : EIO);
        }
        if (const int moveError = writeAt(fd, buffer.constData(), count, done)) {
            if (done == 0)
                dropCopy(moveError);
            failSaving(fileName, moveError);
        }
        done += count;
    }
    if (::ftruncate(fd, off_t(written)) != 0)
        failSaving(fileName, errno);
    // A file system may report lost data (a quota) only when it reaches the
    // disk: that must not pass for a save.
    if (g_syncInPlace(fd) != 0 && errno != EINVAL)
        failSaving(fileName, errno);
}

#endif

} // namespace

void SaveTextToFile(const QString &fileName, QStringView text)
{
#if defined(Q_OS_UNIX)
    if (const int fd = namedDescriptor(fileName); fd >= 0) {
        writeTextToDescriptor(fd, fileName, text);
        return;
    }
    const SaveMode mode = chooseSaveMode(fileName);
    if (mode == SaveMode::Replace) {
        // A link the user named is followed to its file, which is replaced
        // there; the text is written whole before it takes the name, so a
        // failed save leaves the old file intact.
        const QFileInfo target(QFileInfo::exists(fileName) ? QFileInfo(fileName).canonicalFilePath() : fileName);
        const PinnedFolder folder = PinnedFolder::tryOpen(target.path());
        if (!folder.isOpen())
            failSaving(fileName, errno);
        NewFile file(folder.descriptor(), fileName);
        // The file keeps the permissions it had (a private file stays so),
        // and its owner and group where this user may give them (root
        // replacing a user's file); otherwise it is this user's, with the
        // old permissions.
        struct stat old {};
        if (::stat(QFile::encodeName(target.filePath()).constData(), &old) == 0) {
            (void)::fchown(file.descriptor(), old.st_uid, old.st_gid);
            if (::fchmod(file.descriptor(), old.st_mode & 07777) != 0)
                failSaving(fileName, errno);
        }
        writeTextToNewFile(file, text);
        file.sync();
        file.replace(QFile::encodeName(target.fileName()));
        return;
    }
    // Everything else is written in place: a device or a FIFO keeps its kind,
    // the other links of a file see the new text. The target exists; it is
    // never created here.
    // A regular file is read back while it is rewritten (see
    // replaceContentsInPlace).
    const int access = mode == SaveMode::Truncate ? O_RDWR : O_WRONLY;
    const int fd = ::open(QFile::encodeName(fileName).constData(), access | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        failSaving(fileName, errno);
    auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (mode == SaveMode::Truncate)
        replaceContentsInPlace(fd, fileName, text);
    else
        writeTextToDescriptor(fd, fileName, text);
    closeFile.dismiss();
    if (::close(fd) != 0 && errno != EINTR)
        failSaving(fileName, errno);
#else
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
    writeText(file, fileName, text);
    if (!file.commit())
        fail(QStringLiteral("Cannot save file \"%1\": %2").arg(fileName, file.errorString()));
#endif
}

void SetInPlaceSyncForTests(int (*sync)(int fd))
{
#if defined(Q_OS_UNIX)
    g_syncInPlace = sync ? sync : ::fsync;
#else
    Q_UNUSED(sync);
#endif
}

void SetInPlaceWritesForTests(PositionedWrite write, bool reserve)
{
#if defined(Q_OS_UNIX)
    g_writeInPlace = write ? write : systemPwrite;
    g_reserveInPlace = reserve;
#else
    Q_UNUSED(write);
    Q_UNUSED(reserve);
#endif
}

void RefuseOutputIsInput(const QString &input, const QString &output)
{
#if defined(Q_OS_UNIX)
    struct stat in {}, out {};
    if (::stat(QFile::encodeName(input).constData(), &in) != 0 || !S_ISREG(in.st_mode)
        || ::stat(QFile::encodeName(output).constData(), &out) != 0)
        return;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        fail(QStringLiteral("Cannot save file \"%1\": it is the input file \"%2\", which is left as it is.")
                 .arg(QDir::toNativeSeparators(output), QDir::toNativeSeparators(input)));
#else
    Q_UNUSED(input);
    Q_UNUSED(output);
#endif
}

#if defined(Q_OS_UNIX)
void ReplaceTextFile(const PinnedFolder &folder, const QByteArray &name, QStringView text)
{
    NewFile file(folder.descriptor(), QDir::toNativeSeparators(folder.path() + u'/' + QFile::decodeName(name)));
    writeTextToNewFile(file, text);
    file.replace(name);
}

QString SaveTextToNewFile(const PinnedFolder &folder, QStringView text, const std::function<QString()> &nextName)
{
    // The text is written once; only the claim of the final name is
    // repeated when it is taken.
    QString target = nextName();
    NewFile file(folder.descriptor(), target);
    writeTextToNewFile(file, text);
    while (!file.placeIfFree(QFile::encodeName(QFileInfo(target).fileName())))
        target = nextName();
    return target;
}
#endif

} // namespace peelmark
