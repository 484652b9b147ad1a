// The browser helper's estimate of the engine parser's work, made on every
// document before it is rendered: any bytes are scanned once, in linear
// time, and the estimate stays within what the tags could cost.

#include "fuzzsupport.h"

#include "render/parserwork.h"

#include <QByteArray>

using namespace peelmark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytesOf(data, size);
    return fuzz::runTimed([&] {
        const render::ParserWork work = render::estimateParserWork(bytes);
        const auto tags = std::uint64_t(bytes.count('<'));
        PEELMARK_FUZZ_CHECK(work.deepest >= 0 && std::uint64_t(work.deepest) <= tags);
        // Each start tag looks through at most the elements open before it.
        PEELMARK_FUZZ_CHECK(work.steps <= tags * std::uint64_t(work.deepest));
    });
}
