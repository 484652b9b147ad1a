// The Regex conversion through the Strip command; with the block switch, a
// whole script block, which must leave no text.

#include "conversionfuzz.h"

#include "strip/regexmethod.h"

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ConversionInput input = fuzz::conversionInput(data, size);
    return fuzz::runTimed([&] {
        if (input.blockProperty) {
            const QString block = fuzz::wrappedInBlock(input.text, QLatin1StringView("script"));
            PEELMARK_FUZZ_CHECK(StripRegex(block).isEmpty());
            return;
        }
        fuzz::runStripCommand(StripMethod::Regex, [](const QString &text) { return StripRegex(text); }, input);
    });
}
