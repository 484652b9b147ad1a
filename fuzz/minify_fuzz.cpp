// The minifier through the Strip command; with the block switch, a whole
// <pre> block, which it must keep exactly. A text without '>' holds no block,
// so all of it is collapsed.

#include "conversionfuzz.h"

#include "strip/minifier.h"

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const fuzz::ConversionInput input = fuzz::conversionInput(data, size);
    return fuzz::runTimed([&] {
        if (input.blockProperty) {
            const QString block = fuzz::wrappedInBlock(input.text, QLatin1StringView("pre"));
            PEELMARK_FUZZ_CHECK(MinifyHtml(block) == block);
            return;
        }
        fuzz::runStripCommand(StripMethod::HTMLMinify,
                              [](const QString &text) {
                                  QString result = MinifyHtml(text);
                                  if (!text.contains(u'>'))
                                      PEELMARK_FUZZ_CHECK(result == CollapseWhitespace(text));
                                  return result;
                              },
                              input);
    });
}
