// The minifier through the Strip command; with the block switch, a whole
// <pre> block, which it must keep exactly. A text without '>' holds no block,
// so all of it is collapsed.

#include "conversionfuzz.h"

#include "strip/minifier.h"

using namespace peelmark;

namespace {

QString checkedMinify(const QString &text)
{
    QString result = MinifyHtml(text);
    if (!text.contains(u'>'))
        PEELMARK_FUZZ_CHECK(result == CollapseWhitespace(text));
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzz::fuzzConversion(data, size, StripMethod::HTMLMinify, checkedMinify, [](const QString &text) {
        const QString block = fuzz::wrappedInBlock(text, QLatin1StringView("pre"));
        PEELMARK_FUZZ_CHECK(MinifyHtml(block) == block);
    });
}
