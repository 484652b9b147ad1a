// Decoding a loaded file, the bytes being the file: a byte-order mark, then
// strict UTF-8 and, where that fails, Windows-1252, as the program opens
// documents. The first byte chooses the encoding without a mark (even:
// UTF-8, odd: Windows-1252), the rest is the file.
//
// Properties: the text is a document's text (every line followed by CR LF);
// valid UTF-8 encodes back to the same bytes with every line break made
// CR LF; without a UTF-8 mark, Windows-1252 never fails and gives one
// character a byte.

#include "fuzzsupport.h"

#include "text/textfile.h"

#include <QStringEncoder>

using namespace peelmark;

namespace {

const QString kName = QStringLiteral("fuzzed.html");

// The bytes with every CR LF, CR and LF made CR LF and a break after the
// last line when it has none.
QByteArray withCrLfLines(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size() * 2 + 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

bool isDocumentText(const QString &text)
{
    if (text.isEmpty())
        return true;
    if (!text.endsWith(QStringLiteral("\r\n")))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            return false;
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const DefaultEncoding encoding = (data[0] & 1) ? DefaultEncoding::Ansi : DefaultEncoding::Utf8;
    const QByteArray bytes = fuzz::bytesOf(data + 1, size - 1);
    return fuzz::runTimed([&] {
        const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
        const bool utf16Mark = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
        QString text;
        bool decodedAsUtf8 = false;
        try {
            text = DecodeText(bytes, encoding, kName);
            decodedAsUtf8 = utf8Mark || (!utf16Mark && encoding == DefaultEncoding::Utf8);
        } catch (const TextDecodeError &) {
            PEELMARK_FUZZ_CHECK(utf8Mark || (!utf16Mark && encoding == DefaultEncoding::Utf8));
            // The program's fallback; with a UTF-8 mark it fails again.
            try {
                text = DecodeText(bytes, DefaultEncoding::Ansi, kName);
                PEELMARK_FUZZ_CHECK(!utf8Mark);
            } catch (const TextDecodeError &) {
                PEELMARK_FUZZ_CHECK(utf8Mark);
                return;
            }
        }
        PEELMARK_FUZZ_CHECK(isDocumentText(text));
        const QByteArrayView content = QByteArrayView(bytes).sliced(utf8Mark ? 3 : utf16Mark ? 2 : 0);
        if (decodedAsUtf8) {
            QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
            const QByteArray encoded = encoder.encode(text);
            PEELMARK_FUZZ_CHECK(encoded == withCrLfLines(content));
        } else if (!utf16Mark) {
            // One character a byte, apart from the line breaks.
            PEELMARK_FUZZ_CHECK(text.size() == withCrLfLines(content).size());
        }
    });
}
