// The StringBuilder conversion through the Strip command; with the block
// switch, a whole script block, which must leave no text.

#include "conversionfuzz.h"

#include "strip/stringbuildermethod.h"

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ConversionInput input = fuzz::conversionInput(data, size);
    return fuzz::runTimed([&] {
        if (input.blockProperty) {
            const QString block = fuzz::wrappedInBlock(input.text, QLatin1StringView("script"));
            PEELMARK_FUZZ_CHECK(StripStringBuilder(block).isEmpty());
            return;
        }
        fuzz::runStripCommand(StripMethod::StringBuilder,
                              [](const QString &text) { return StripStringBuilder(text); }, input);
    });
}
