// The Regex conversion through the Strip command; with the block switch, a
// whole script block, which must leave no text. Either way, the conversion in
// the page's own buffer agrees with the ordinary one.

#include "conversionfuzz.h"

#include "strip/regexmethod.h"

#include <algorithm>

using namespace peelmark;

namespace {

// Converting in the page's own buffer gives the ordinary conversion's text,
// and is done only when that text is not blank; otherwise the page is given
// back as it was.
void checkInPlace(const QString &text)
{
    QString own = text;
    own.detach();
    if (StripRegexInPlace(own)) {
        PEELMARK_FUZZ_CHECK(own == StripRegex(text));
        PEELMARK_FUZZ_CHECK(std::any_of(own.cbegin(), own.cend(), [](QChar c) { return c.unicode() > 0x20; }));
    } else {
        PEELMARK_FUZZ_CHECK(own == text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int result = fuzz::fuzzConversion(data, size, StripMethod::Regex, StripRegex, [](const QString &text) {
        PEELMARK_FUZZ_CHECK(StripRegex(fuzz::wrappedInBlock(text, QLatin1StringView("script"))).isEmpty());
    });
    checkInPlace(fuzz::conversionInput(data, size).text);
    return result;
}
