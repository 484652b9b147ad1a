#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace peelmark::render {

// What the engine's HTML parser will go through for a document, as far as
// the pass below can tell without building the tree.
struct ParserWork
{
    // Entries of the parser's stack of open elements that its scope checks
    // pass over, summed over the document.
    std::uint64_t steps = 0;
    // The most elements this pass saw open at once.
    std::int64_t deepest = 0;
};

// The engine's parser caps the depth of the tree it builds (at 512), but not
// its stack of open elements, and the start tag of every block (div, p,
// section, ul...) looks down that whole stack for an open p to close. Blocks
// left open one inside the other thus cost the parser the square of their
// number, before any style or layout: 50,000 nested divs keep it busy for
// seconds, 200,000 for minutes, a million for an hour. This follows the stack
// for the elements that matter, in one pass over the bytes, and counts the
// entries those checks pass over. It overestimates documents that open a
// scope boundary (table, object, button...) inside such a chain, and leaves
// out elements it does not follow; ordinary pages stay far below any bound
// worth setting (a few hundred thousand steps for an 8 MB page).
ParserWork estimateParserWork(QByteArrayView html);

} // namespace peelmark::render
