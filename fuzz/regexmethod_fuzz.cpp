// The Regex conversion through the Strip command; with the block switch, a
// whole script block, which must leave no text.

#include "conversionfuzz.h"

#include "strip/regexmethod.h"

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::fuzzConversion(data, size, StripMethod::Regex, StripRegex, [](const QString &text) {
        PEELMARK_FUZZ_CHECK(StripRegex(fuzz::wrappedInBlock(text, QLatin1StringView("script"))).isEmpty());
    });
}
