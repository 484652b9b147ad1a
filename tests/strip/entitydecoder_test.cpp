/*
 * Tests turning HTML character references into text, from whole strings down to single characters.
 * HtmlDecode is run on complete texts, while the functions that decode one reference are asked
 * about a position and answer with the reference as written and its decoded text. Further tests
 * cover the conversion of a number to UTF-16, the character classes that bound a name and the
 * lookup in EntityTable. Whatever forms no known reference must come out unchanged. The tests
 * share no state and can run in any order.
 */
#include "strip/entitydecoder.h"
#include "strip/entitytable.h"

#include <QStringList>

#include "stringprinter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace peelmark;

namespace {

// The texts are bare pointers without a length, so a row cannot carry an embedded U+0000; that
// result has a test of its own below.
struct DecodeCase {
    const char16_t *input;
    const char16_t *expected;
    const char *why;
};

TEST(HtmlDecode, ReferenceTable)
{
    // The pairs for oversized numbers keep ten bits per half after 0x10000 is subtracted:
    // 2147483647 is 0x7FFFFFFF, which leaves 0x7FFEFFFF, whose bits give 0xD800 + 0x3BF = 0xDBBF
    // and 0xDC00 + 0x3FF = 0xDFFF. 0xFFFFFFFF has the same low bits and so the same pair.
    const DecodeCase cases[] = {
        {u"&#65;", u"A", "decimal reference"},
        {u"&#x41;", u"A", "hexadecimal reference"},
        {u"&#X41;", u"&#X41;", "upper-case X ends an empty decimal run"},
        {u"&#0065;", u"A", "leading zeros"},
        {u"&#65", u"&#65", "digits run to the end of the text"},
        {u"x&#9;", u"x\t", "the shortest numeric reference, at the very end"},
        {u"&#; &#x; more", u"&#; &#x; more", "empty digit runs"},
        {u"&#99999999999;", u"&#99999999999;", "decimal above 2147483647"},
        {u"&#2147483647;", u"\xDBBF\xDFFF", "largest decimal: pair of its low bits"},
        {u"&#x1F600;", u"\xD83D\xDE00", "supplementary code point as a surrogate pair"},
        {u"&#128512;", u"\xD83D\xDE00", "the same, decimal"},
        {u"&#x00000000041;", u"A", "leading zeros are not significant hex digits"},
        {u"&#xFFFFFFFF;", u"\xDBBF\xDFFF", "eight significant hex digits are accepted"},
        {u"&#x100000000;", u"&#x100000000;", "nine significant hex digits are too many"},
        {u"&#xd800;", u"\xD800", "a surrogate value gives that lone surrogate"},
        {u"&#x41g;", u"&#x41g;", "another character ends the digits"},
        {u"&amp;lt;", u"&lt;", "a decoded ampersand is not decoded again"},
        {u"&AMP;", u"&AMP;", "names are compared with case"},
        {u"&amp", u"&amp", "no semicolon at the end of the text"},
        {u"&amp x", u"&amp x", "a space ends the name"},
        {u"&nbsp;", u"\x00A0", "no-break space"},
        {u"&lang;&rang;", u"\x2329\x232A", "HTML 4.01 angle brackets"},
        {u"&apos;", u"'", "apos is in the table"},
        {u"&a.b; &:x;", u"&a.b; &:x;", "scanned as names, not in the table"},
        {u"& amp;", u"& amp;", "a space is no name-start character"},
        {u"x&lt;", u"x<", "reference as the last four characters"},
        {u"&lt", u"&lt", "fewer than four characters left"},
        {u"&&lt;", u"&<", "a failed ampersand is copied and the next one decoded"},
        {u"&thetasym;&sigmaf;&euro;&shy;", u"\x03D1\x03C2\x20AC\x00AD", "telling rows"},
        {u"&Dagger;&dagger;&Prime;&prime;&lArr;&larr;", u"\x2021\x2020\x2033\x2032\x21D0\x2190",
         "names that differ only in case"},
        {u"&thetasymx;", u"&thetasymx;", "longer than any name"},
        {u"&\x00E9t\x00E9;", u"&\x00E9t\x00E9;", "non-ASCII name characters, not in the table"},
        {u"", u"", "empty text"},
    };
    for (const DecodeCase &c : cases)
        EXPECT_EQ(HtmlDecode(u16(c.input)), u16(c.expected)) << c.why;
}

TEST(HtmlDecode, ZeroReferenceGivesNulCharacter)
{
    // The length is asserted first because the NUL must count as a real character between a and b,
    // not end the text or vanish.
    const QString decoded = HtmlDecode(u"a&#0;b");
    ASSERT_EQ(decoded.size(), 3);
    EXPECT_EQ(decoded.at(1).unicode(), 0);
}

TEST(HtmlDecode, NonAsciiTextSurvives)
{
    // The loose signs at the end form no reference, since a space follows the ampersand.
    const QString text = u16(u"\xD83D\xDE00 \x00A0 \x05E9\x05DC\x05D5\x05DD \x0645\x0631\x062D\x0628\x0627 & ; #");
    EXPECT_EQ(HtmlDecode(text), text);
}

TEST(HtmlDecode, DegenerateRunsAreLinearAndUnchanged)
{
    // Only the results are asserted here; a scan that started over for each of the 500000 openings
    // would show as run time.
    const QString hashes = QStringLiteral("&#").repeated(500000);
    EXPECT_EQ(HtmlDecode(hashes), hashes);
    const QString ampersands(1 << 20, u'&');
    EXPECT_EQ(HtmlDecode(ampersands), ampersands);
    const QString longName = u'&' + QString(1 << 20, u'a'); // the name scan reaches the end
    EXPECT_EQ(HtmlDecode(longName), longName);
    // The value passes 2147483647 at the tenth 7, so the reference stays as written although a
    // semicolon closes it.
    const QString longDigits = QStringLiteral("&#") + QString(1 << 20, u'7') + u';';
    EXPECT_EQ(HtmlDecode(longDigits), longDigits);
}

TEST(DecodeReference, ReturnsTheReferenceAsWritten)
{
    // The ampersands stand at 2, 8 and 16, the positions used below; the text has 23 characters.
    const QString text = QStringLiteral("ab&#x41;&eacute;&bogus;");
    DecodedReference numeric = DecodeNumericReference(text, 2);
    EXPECT_EQ(numeric.reference, QStringLiteral("&#x41;"));
    EXPECT_EQ(numeric.decoded, QStringLiteral("A"));
    // An empty decoded text is how a failed attempt is told, so each decoder must give it for the
    // other one's kind of reference.
    EXPECT_TRUE(DecodeNamedReference(text, 2).decoded.isEmpty()) << "a number sign is no name start";

    DecodedReference named = DecodeNamedReference(text, 8);
    EXPECT_EQ(named.reference, QStringLiteral("&eacute;"));
    EXPECT_EQ(named.decoded, QString(QChar(0xE9)));
    EXPECT_TRUE(DecodeNumericReference(text, 8).decoded.isEmpty());

    EXPECT_TRUE(DecodeNamedReference(text, 16).decoded.isEmpty()) << "unknown name";
    EXPECT_TRUE(DecodeNamedReference(text, 0).decoded.isEmpty()) << "no ampersand there";
    EXPECT_TRUE(DecodeNamedReference(text, 1000).decoded.isEmpty()) << "position past the end";
}

TEST(CodePointToString, EncodesUtf16)
{
    EXPECT_EQ(CodePointToString(0x41), QStringLiteral("A"));
    EXPECT_EQ(CodePointToString(0xFFFF), QString(QChar(0xFFFF)));
    // 0xFFFF above is the last value that fits one unit and 0x10000 the first that needs two:
    // subtracting 0x10000 leaves zero, hence the lowest surrogate of each half.
    EXPECT_EQ(CodePointToString(0x10000), u16(u"\xD800\xDC00"));
    EXPECT_EQ(CodePointToString(0x10FFFF), u16(u"\xDBFF\xDFFF"));
    EXPECT_EQ(CodePointToString(0x110000), u16(u"\xD800\xDC00")) << "beyond Unicode: pair of the low bits";
    // U+0000 gives a string of one character, which keeps it distinct from the empty text that
    // marks a failure.
    EXPECT_EQ(CodePointToString(0).size(), 1);
}

TEST(NameClasses, RangeBoundaries)
{
    struct Row {
        char16_t c;
        bool start;
        bool name;
    };
    // Rows sit at the edges of ranges, where an off-by-one would show: 0x2FF may start a name,
    // 0x300 may only continue one, and 0x37E may do neither. In each row a start character is also
    // a name character.
    const Row rows[] = {
        {u':', true, true},   {u'_', true, true},   {u'A', true, true},   {u'z', true, true},
        {u'-', false, true},  {u'.', false, true},  {u'0', false, true},  {u'9', false, true},
        {u';', false, false}, {u' ', false, false}, {u'&', false, false}, {u'#', false, false},
        {0xB7, false, true},  {0xC0, true, true},   {0xD7, false, false}, {0xF7, false, false},
        {0x2FF, true, true},  {0x300, false, true}, {0x36F, false, true}, {0x37E, false, false},
        {0x37F, true, true},  {0x1FFF, true, true}, {0x2000, false, false}, {0x200C, true, true},
        {0x203F, false, true}, {0x2040, false, true}, {0x2070, true, true}, {0x218F, true, true},
        {0x2190, false, false}, {0x2C00, true, true}, {0x2FF0, false, false}, {0x3000, false, false},
        {0x3001, true, true}, {0xD7FF, true, true}, {0xD800, false, false}, {0xDFFF, false, false},
        {0xF8FF, false, false}, {0xF900, true, true}, {0xFDD0, false, false}, {0xFDF0, true, true},
        {0xFFFD, true, true}, {0xFFFE, false, false},
    };
    for (const Row &r : rows) {
        // The cast makes the message show a number instead of a character, and std::hex matches
        // the notation of the table.
        EXPECT_EQ(IsNameStartChar(QChar(r.c)), r.start) << std::hex << int(r.c);
        EXPECT_EQ(IsNameChar(QChar(r.c)), r.name) << std::hex << int(r.c);
    }
}

TEST(EntityTable, LookupAgreesWithTableOrderSearch)
{
    std::set<std::string> names;
    for (const EntityEntry &e : EntityTable) {
        names.insert(e.name);
        // Each entity therefore fits a single UTF-16 unit and needs no surrogate pair.
        EXPECT_LT(e.codePoint, 0x10000u);
        EXPECT_EQ(FindEntity(QString::fromLatin1(e.name)), int(e.codePoint)) << e.name;
    }
    // The set drops repeated names, so its size equals the row count only if every name is unique.
    EXPECT_EQ(names.size(), size_t(EntityCount)) << "no name occurs twice";
    EXPECT_EQ(std::strcmp(EntityTable[0].name, "apos"), 0);
    EXPECT_EQ(std::strcmp(EntityTable[EntityCount - 1].name, "diams"), 0);
    EXPECT_EQ(FindEntity(u"hearts"), 0x2665);
    EXPECT_EQ(FindEntity(u"yuml"), 0xFF);
    EXPECT_EQ(FindEntity(u"Yuml"), 0x178);
    // The absent names include a wrong case, a prefix and an extension of amp, so a lookup that
    // ignores case or compares only part of a name fails here. The answer for them is -1, which no
    // code point can equal.
    for (const char16_t *absent : {u"", u"AMP", u"am", u"ampx", u"thetasymx", u"a\x0100p"})
        EXPECT_EQ(FindEntity(QStringView(absent)), -1);
}

} // namespace
