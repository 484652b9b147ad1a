#include "render/parserwork.h"

#include <QByteArray>
#include <QStringBuilder>

#include <gtest/gtest.h>

using namespace peelmark::render;

namespace {

QByteArray repeated(const char *piece, int times)
{
    return QByteArray(piece).repeated(times);
}

TEST(ParserWork, NestedBlocksCostTheSquareOfTheirNumber)
{
    const QByteArray nested = QByteArray("<html><body>") + repeated("<div>", 1000) + "x" + repeated("</div>", 1000);
    const ParserWork work = estimateParserWork(nested);
    EXPECT_EQ(work.steps, 1000u * 999u / 2);
    EXPECT_EQ(work.deepest, 1000);
}

TEST(ParserWork, BlocksThatEndCostNothing)
{
    EXPECT_EQ(estimateParserWork(repeated("<div>line</div>\n", 10000)).steps, 0u);
    // An open p is found on top of the stack and closed: one step each.
    EXPECT_EQ(estimateParserWork(repeated("<p>para\n", 10000)).steps, 9999u);
    // An ancestor's end tag closes the blocks left open inside it.
    const ParserWork sections = estimateParserWork(repeated("<section><div><div>text</section>", 10000));
    EXPECT_EQ(sections.deepest, 3);
    EXPECT_LE(sections.steps, 30000u);
    // Spans nest without looking down the stack.
    EXPECT_EQ(estimateParserWork(repeated("<span>", 10000)).steps, 0u);
}

TEST(ParserWork, TagsInTextCommentsAndScriptsAreText)
{
    const QByteArray tags = repeated("<div>", 1000);
    const QByteArray documents[] = {
        QByteArray("<script>") + tags + "</script>",
        QByteArray("<!--") + tags + "-->",
        QByteArray("<textarea>") + tags + "</TEXTAREA>",
        QByteArray("<title>") + tags + "</title>",
        QByteArray("<p title='<div>'>") + repeated("&lt;div>", 1000),
        QByteArray("<plaintext>") + tags,
        repeated("<divx>", 1000),
    };
    for (const QByteArray &document : documents)
        EXPECT_EQ(estimateParserWork(document).steps, 0u) << document.left(40).constData();
}

TEST(ParserWork, CaseAndHeadingsAreFolded)
{
    EXPECT_EQ(estimateParserWork(repeated("<DiV class=a>", 100)).deepest, 100);
    // A heading closes a heading that is the current element.
    EXPECT_EQ(estimateParserWork(repeated("<h2>title<h3>sub", 100)).deepest, 1);
}

} // namespace
