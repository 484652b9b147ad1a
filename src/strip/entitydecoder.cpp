#include "strip/entitydecoder.h"

#include "platform/debugoutput.h"
#include "strip/entitytable.h"
#include "strip/textbuffer.h"
#include "strip/textscan.h"

#include <algorithm>

namespace peelmark {

namespace {

constexpr char16_t Ampersand = u'&';

// Writes one code point as one or two UTF-16 units; returns how many. Values
// that are no Unicode scalar value are not refused: the bits are used as
// they are (zero gives U+0000, a surrogate value that lone surrogate, and
// anything above U+10FFFF the pair of its low bits).
int encodeCodePoint(quint32 v, char16_t *out)
{
    if (v < 0x10000) {
        out[0] = char16_t(v);
        return 1;
    }
    out[0] = char16_t(0xD800 + (((v - 0x10000) >> 10) & 0x3FF));
    out[1] = char16_t(0xDC00 + (v & 0x3FF));
    return 2;
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Length of the numeric reference whose ampersand is at s[p] (0 when there is
// none); the decoded units go to `out`, their count to `outLength`.
qsizetype decodeNumericAt(const char16_t *s, qsizetype n, qsizetype p, char16_t *out, int &outLength)
{
    if (n - p < 4 || s[p] != Ampersand || s[p + 1] != u'#')
        return 0;
    qsizetype i = p + 2;
    quint64 value = 0;
    bool tooLarge = false;
    qsizetype digitsStart;
    if (s[i] == u'x') { // lower case only: "&#X41;" is no reference
        digitsStart = ++i;
        int significant = 0;
        for (int d; i < n && (d = hexDigit(s[i])) >= 0; ++i) {
            if (value != 0 || d != 0) {
                if (++significant > 8)
                    tooLarge = true;
                else
                    value = value * 16 + quint64(d);
            }
        }
    } else {
        digitsStart = i;
        for (; i < n && s[i] >= u'0' && s[i] <= u'9'; ++i) {
            if (!tooLarge) {
                value = value * 10 + quint64(s[i] - u'0');
                tooLarge = value > 2147483647u;
            }
        }
    }
    if (i >= n || s[i] != u';' || i == digitsStart || tooLarge)
        return 0;
    outLength = encodeCodePoint(quint32(value), out);
    return i - p + 1;
}

bool debuggerAttached()
{
    static const bool attached = IsDebuggerPresent();
    return attached;
}

void reportUnknownName(QStringView reference)
{
    if (debuggerAttached())
        OutputDebugText(QStringLiteral("HtmlDecode: Unknown HTML entity reference: \"") + reference + u'"');
}

qsizetype decodeNamedAt(const char16_t *s, qsizetype n, qsizetype p, char16_t *out, int &outLength)
{
    if (n - p < 4 || s[p] != Ampersand || !IsNameStartChar(QChar(s[p + 1])))
        return 0;
    qsizetype i = p + 2;
    while (i < n && IsNameChar(QChar(s[i])))
        ++i;
    if (i >= n || s[i] != u';')
        return 0;
    const int codePoint = FindEntity(QStringView(s + p + 1, i - p - 1));
    if (codePoint < 0) {
        reportUnknownName(QStringView(s + p, i - p + 1));
        return 0;
    }
    out[0] = char16_t(codePoint);
    outLength = 1;
    return i - p + 1;
}

// The ASCII part of the XML name classes: 1 = name start, 2 = name only.
struct AsciiNameClasses {
    unsigned char cls[128] = {};
    constexpr AsciiNameClasses()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            cls[c] = 1;
        for (int c = 'a'; c <= 'z'; ++c)
            cls[c] = 1;
        cls[int(':')] = 1;
        cls[int('_')] = 1;
        for (int c = '0'; c <= '9'; ++c)
            cls[c] = 2;
        cls[int('-')] = 2;
        cls[int('.')] = 2;
    }
};
constexpr AsciiNameClasses asciiNameClasses;

bool isNonAsciiNameStart(char16_t c)
{
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D)
        || (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD);
}

} // namespace

bool IsNameStartChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return asciiNameClasses.cls[u] == 1;
    return isNonAsciiNameStart(u);
}

bool IsNameChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return asciiNameClasses.cls[u] != 0;
    return u == 0xB7 || (u >= 0x300 && u <= 0x36F) || (u >= 0x203F && u <= 0x2040) || isNonAsciiNameStart(u);
}

QString CodePointToString(quint32 codePoint)
{
    char16_t units[2];
    const int n = encodeCodePoint(codePoint, units);
    return QString(reinterpret_cast<const QChar *>(units), n);
}

DecodedReference DecodeNumericReference(QStringView text, qsizetype position)
{
    char16_t units[2];
    int count = 0;
    if (position < 0 || position >= text.size())
        return {};
    const qsizetype length = decodeNumericAt(text.utf16(), text.size(), position, units, count);
    if (!length)
        return {};
    return {text.mid(position, length).toString(), QString(reinterpret_cast<const QChar *>(units), count)};
}

DecodedReference DecodeNamedReference(QStringView text, qsizetype position)
{
    char16_t units[2];
    int count = 0;
    if (position < 0 || position >= text.size())
        return {};
    const qsizetype length = decodeNamedAt(text.utf16(), text.size(), position, units, count);
    if (!length)
        return {};
    return {text.mid(position, length).toString(), QString(reinterpret_cast<const QChar *>(units), count)};
}

namespace {

// Decodes s[0, n) into `out`, whose first `amp - s` units (the text before
// the first ampersand) are already in place. `out` may be `s` itself: a
// decoded reference is never longer than the reference (at least four units
// give at most two), so writing never overtakes reading. Returns the end of
// the output.
char16_t *decodeFrom(const char16_t *s, qsizetype n, const char16_t *amp, char16_t *out)
{
    const char16_t *const end = s + n;
    qsizetype pos = amp - s;
    out += pos;
    while (pos < n) {
        // Here s[pos] is an ampersand.
        int count = 0;
        qsizetype length = decodeNumericAt(s, n, pos, out, count);
        if (!length)
            length = decodeNamedAt(s, n, pos, out, count);
        if (length) {
            out += count;
            pos += length;
        } else {
            *out++ = Ampersand;
            ++pos;
        }
        const char16_t *next = scan::findChar(s + pos, end, Ampersand);
        out = std::copy(s + pos, next, out);
        pos = next - s;
    }
    return out;
}

} // namespace

QString HtmlDecode(QStringView text)
{
    const char16_t *s = text.utf16();
    const qsizetype n = text.size();
    const char16_t *amp = scan::findChar(s, s + n, Ampersand);
    if (amp == s + n)
        return text.toString();
    QString result = UninitializedText(n);
    char16_t *out = WritableUnits(result);
    std::copy(s, amp, out);
    result.truncate(decodeFrom(s, n, amp, out) - out);
    return result;
}

void HtmlDecodeInPlace(QString &text)
{
    const char16_t *s = Units(text);
    const qsizetype n = text.size();
    const char16_t *amp = scan::findChar(s, s + n, Ampersand);
    if (amp == s + n)
        return;
    if (!text.isDetached()) {
        text = HtmlDecode(text);
        return;
    }
    char16_t *out = WritableUnits(text);
    text.truncate(decodeFrom(out, n, out + (amp - s), out) - out);
}

} // namespace peelmark
