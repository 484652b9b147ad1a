// The entity decoder alone: never longer than its input, the same in place
// as copied, and every reference it reports no longer than what it stands
// for. The first byte chooses UTF-8 (even) or UTF-16 code units (odd).

#include "fuzzsupport.h"

#include "strip/entitydecoder.h"

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QString text = fuzz::textOf(data + 1, size - 1, (data[0] & 1) != 0);
    return fuzz::runTimed([&] {
        const QString decoded = HtmlDecode(text);
        PEELMARK_FUZZ_CHECK(decoded.size() <= text.size());
        if (!text.contains(u'&'))
            PEELMARK_FUZZ_CHECK(decoded == text);

        QString inPlace = text;
        inPlace.detach();
        HtmlDecodeInPlace(inPlace);
        PEELMARK_FUZZ_CHECK(inPlace == decoded);

        // The first few ampersands, asked one at a time.
        qsizetype at = text.indexOf(u'&');
        for (int count = 0; at >= 0 && count < 8; ++count, at = text.indexOf(u'&', at + 1)) {
            for (const DecodedReference &found : {DecodeNumericReference(text, at), DecodeNamedReference(text, at)}) {
                if (found.decoded.isEmpty())
                    continue;
                PEELMARK_FUZZ_CHECK(QStringView(text).sliced(at).startsWith(found.reference));
                PEELMARK_FUZZ_CHECK(found.decoded.size() < found.reference.size());
            }
        }
    });
}
