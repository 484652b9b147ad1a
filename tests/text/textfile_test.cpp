/*
 * Checks how text files are decoded into lines and saved again, mostly with real files in a
 * temporary folder. A table of byte strings is loaded once with each default encoding, which pins
 * down when a mark, the default or an error decides the result. Further tests put breaks and
 * multi-byte sequences across block ends and compare LoadTextFile with DecodeText, which is given
 * the same bytes in one piece. Saving goes through Document, so the expected bytes cover its line
 * ends as well as the encoding. Failure tests also check what must stay untouched: the caller's
 * list on load, the folder on save.
 */
#include "text/document.h"
#include "text/textfile.h"

#include "platform/standardstreams.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

using namespace peelmark;

namespace {

// Googletest builds a new fixture object for each test, so no test sees files that another one
// wrote, and m_dir removes the folder when the object goes.
class TextFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Returns the name to load from, so a test can write its input and load it in one expression.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        return test::WriteTestFile(path(name), bytes);
    }

    static QByteArray read(const QString &fileName) { return test::ReadTestFile(fileName); }

    // Builds the text with Document, so a list of no lines and a list of one empty line stay
    // different: the first saves no bytes, the second a lone CR LF.
    static void saveLines(const QString &fileName, const QStringList &lines)
    {
        Document document;
        document.setLines(lines);
        SaveTextToFile(fileName, document.text());
    }

    // The message of the error that loading throws, or "" when it loads.
    static std::string loadError(const QString &fileName, DefaultEncoding encoding, QStringList &lines)
    {
        // Only std::runtime_error is turned into a message; another exception type escapes and
        // fails the test. lines goes straight to the loader, so callers can see what a failed load
        // leaves in it.
        try {
            LoadLinesFromFile(fileName, encoding, lines);
        } catch (const std::runtime_error &error) {
            return error.what();
        }
        return {};
    }

    QTemporaryDir m_dir;
};

// One input and its outcome under both defaults. The two outcomes differ only for inputs without a
// mark, since a mark outranks the default.
struct LoadCase {
    const char *reason;
    // A plain literal converts only up to its first NUL, so bytes that contain one need QByteArray
    // with an explicit length.
    QByteArray bytes;
    QStringList utf8Lines; // as loaded with the UTF-8 default; empty with utf8Fails
    bool utf8Fails;
    QStringList ansiLines; // as loaded with the ANSI default; empty with ansiFails
    bool ansiFails;
};

// Googletest finds this by argument-dependent lookup and prints the reason for a failing
// parameter; without it the struct would show up as raw bytes.
void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.reason;
}

const QStringList kSample = {u"<p>é</p>"_qs, u"€"_qs};

// Splits each 16-bit unit by hand, so the input does not depend on the machine's byte order or on
// a Qt encoder. For € (U+20AC) hi is 0x20 and lo is 0xAC: big-endian gives 20 AC, little-endian AC
// 20. No mark is added; the cases put it in front.
QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return bytes;
}

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class LoadTest : public TextFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadTest, DecodesByMarkOrDefault)
{
    const LoadCase &c = GetParam();
    const QString file = write(u"in.html"_qs, c.bytes);
    // Starting from a non-empty list shows two things at once: a successful load replaces the old
    // content, and a failed one leaves it as it was.
    const QStringList before = {u"previous"_qs};

    QStringList lines = before;
    const std::string utf8Error = loadError(file, DefaultEncoding::Utf8, lines);
    EXPECT_EQ(!utf8Error.empty(), c.utf8Fails) << c.reason << ": " << utf8Error;
    EXPECT_EQ(lines, c.utf8Fails ? before : c.utf8Lines) << c.reason << " (UTF-8 default)";

    // Reset because the first load may have replaced the list; otherwise the second check could
    // pass on leftovers.
    lines = before;
    const std::string ansiError = loadError(file, DefaultEncoding::Ansi, lines);
    EXPECT_EQ(!ansiError.empty(), c.ansiFails) << c.reason << ": " << ansiError;
    EXPECT_EQ(lines, c.ansiFails ? before : c.ansiLines) << c.reason << " (ANSI default)";
}

// The last argument names the tests by index, since the reasons contain spaces, which Googletest
// does not allow in test names. One literal is split between \xBF and a because a hex escape takes
// in every hex digit after it, and a is one. In the blank-line case CR LF, LF and CR each end an
// empty line and x follows, so there are four lines and the final CR LF adds none. In the odd-byte
// case 61 00 becomes a, and the leftover 62 is half a unit, hence U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(
        LoadCase{"UTF-8 without mark", "<p>\xC3\xA9</p>\r\n\xE2\x82\xAC", kSample, false,
                 {u"<p>Ã©</p>"_qs, u"â‚¬"_qs}, false},
        LoadCase{"UTF-8 mark wins over the ANSI default and is skipped",
                 "\xEF\xBB\xBF<p>\xC3\xA9</p>\r\n\xE2\x82\xAC\r\n", kSample, false, kSample, false},
        LoadCase{"UTF-16 LE with mark", "\xFF\xFE" + utf16(u"<p>é</p>\r\n€"_qs, false), kSample, false, kSample,
                 false},
        LoadCase{"UTF-16 BE with mark", "\xFE\xFF" + utf16(u"<p>é</p>\n€\n"_qs, true), kSample, false, kSample,
                 false},
        LoadCase{"lone E9 is not UTF-8 but is é in Windows-1252", "\xE9", {}, true, {u"é"_qs}, false},
        LoadCase{"marked file with an invalid sequence fails with both defaults", "\xEF\xBB\xBF" "a\r\nb\xE9", {},
                 true, {}, true},
        LoadCase{"invalid sequence on a later line fails the whole read", "ok\r\n\xC3(", {}, true,
                 {u"ok"_qs, u"Ã("_qs}, false},
        LoadCase{"sequence cut by a line break is invalid", "\xC3\n\xA9", {}, true, {u"Ã"_qs, u"©"_qs}, false},
        LoadCase{"encoded surrogate is invalid UTF-8", "\xED\xA0\x80", {}, true, {u"í\u00A0€"_qs}, false},
        LoadCase{"mixed line ends give the same lines", "a\r\nb\rc\nd\n", {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs},
                 false, {u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs}, false},
        LoadCase{"blank lines are kept, a final break adds none", "\r\n\n\rx\r\n",
                 {u""_qs, u""_qs, u""_qs, u"x"_qs}, false, {u""_qs, u""_qs, u""_qs, u"x"_qs}, false},
        LoadCase{"empty file has no lines", "", {}, false, {}, false},
        LoadCase{"a mark alone has no lines", "\xEF\xBB\xBF", {}, false, {}, false},
        LoadCase{"a second UTF-8 mark is text", "\xEF\xBB\xBF\xEF\xBB\xBFx", {u"\uFEFFx"_qs}, false,
                 {u"\uFEFFx"_qs}, false},
        LoadCase{"odd byte at the end of UTF-16 becomes U+FFFD", QByteArray("\xFF\xFE" "a\0b", 5), {u"a\uFFFD"_qs}, false,
                 {u"a\uFFFD"_qs}, false},
        LoadCase{"NUL bytes are text", QByteArray("a\0b", 3), {u"a\0b"_qs}, false, {u"a\0b"_qs}, false}),
    [](const auto &param) { return std::to_string(param.index); });

TEST_F(TextFileTest, AnsiDecodesEveryByteAsWindows1252)
{
    QByteArray all;
    // CR and LF are left out because they would split the text; the other bytes, NUL included,
    // have to stay in one line.
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            all += char(b);
    QStringList lines;
    LoadLinesFromFile(write(u"all.txt"_qs, all), DefaultEncoding::Ansi, lines);
    ASSERT_EQ(lines.size(), 1);
    const QString text = lines.first();
    // 256 values less CR and LF make 254 characters. Both removed bytes, 10 and 13, lie below
    // 0x80, so from there on byte b sits at index b - 2: 0x80 at 126, 0x9F at 157.
    ASSERT_EQ(text.size(), 254);

    // The five bytes the code page leaves undefined keep their value.
    for (char16_t b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(text.at(b - 2).unicode(), b);
    // € and Ÿ sit at the two ends of 0x80 to 0x9F, the range where Windows-1252 departs from
    // Latin-1, whose code points equal the byte values.
    EXPECT_EQ(text.at(0x80 - 2).unicode(), 0x20AC);
    EXPECT_EQ(text.at(0x9F - 2).unicode(), 0x0178);

    // Compare with the system's converter where one is available.
    QStringDecoder reference("windows-1252");
    // Whether Qt knows this name depends on how it was built, so the comparison is optional and
    // the fixed checks above stand on their own.
    if (reference.isValid()) {
        EXPECT_EQ(text, reference.decode(all));
    }
}

// Decodes each input with Qt, lets Document normalise the breaks and expects DecodeText to give
// the same string in one call.
TEST(DecodeText, MakesEveryBreakCrLfWhateverItsNeighbours)
{
    // Breaks that grow from one character to two, next to each other, at
    // both ends, and around characters of several bytes.
    const QByteArray cases[] = {
        "", "a", "a\n", "a\r\n", "\n", "\r", "\r\n", "\n\n\na", "a\r\r\nb", "a\n\rb", "\r\n\n\r\r\n",
        "caf\xC3\xA9\nna\xC3\xAFve\rend", "\xE2\x82\xAC\n\n\xF0\x9F\x98\x80", "x\ny\r\nz\rw\n",
    };
    for (const QByteArray &bytes : cases) {
        // Percent-encoding keeps CR, LF and bytes above 0x7F readable in the trace of a failing
        // case.
        SCOPED_TRACE(bytes.toPercentEncoding().constData());
        Document utf8;
        utf8.setText(QString::fromUtf8(bytes));
        EXPECT_EQ(DecodeText(bytes, DefaultEncoding::Utf8, u"t"_qs), utf8.text());
        QStringDecoder windows1252("windows-1252");
        // This comparison needs Qt's converter. None of the five bytes that Windows-1252 leaves
        // undefined occurs in the cases, so the result does not hinge on how that converter treats
        // them.
        ASSERT_TRUE(windows1252.isValid());
        Document ansi;
        ansi.setText(windows1252.decode(bytes));
        EXPECT_EQ(DecodeText(bytes, DefaultEncoding::Ansi, u"t"_qs), ansi.text());
    }
}

TEST_F(TextFileTest, BreaksAroundReadBlockBoundariesSplitTheSame)
{
    // Files are read in blocks of a mebibyte: a CR LF, a lone CR or a long line
    // may straddle the end of a block.
    constexpr qsizetype kMiB = 1 << 20;
    // With kMiB - 1 letters the CR is the last byte before the 1 MiB boundary and the LF the first
    // byte after it; with kMiB - 2 the pair ends exactly there, and with kMiB it starts there. 2 *
    // kMiB + 5 makes a line that runs past two such boundaries.
    for (qsizetype length : {kMiB - 3, kMiB - 2, kMiB - 1, kMiB, 2 * kMiB + 5}) {
        const QByteArray longLine(length, 'a');
        // The closing lone CR ends the last line without starting another, so four lines are
        // expected, not five.
        const QString file = write(u"blocks.txt"_qs, longLine + "\r\nb\rc\r\n" + longLine + "\r");
        const QStringList expected = {QString::fromLatin1(longLine), u"b"_qs, u"c"_qs, QString::fromLatin1(longLine)};
        for (DefaultEncoding encoding : {DefaultEncoding::Utf8, DefaultEncoding::Ansi}) {
            QStringList lines;
            LoadLinesFromFile(file, encoding, lines);
            // EXPECT_EQ would print lines of about a mebibyte on failure, so only the sizes are
            // reported.
            EXPECT_TRUE(lines == expected) << "line length " << length << ", " << lines.size() << " lines";
        }
    }
}

// What loading gives for a file read once and decoded whole (as a pipe is),
// or the error it throws.
std::string loadWhole(const QByteArray &bytes, const QString &name, QString &text)
{
    // The ANSI attempt runs inside the inner handler and can throw itself, because a marked text
    // with an invalid sequence fails under both defaults. Handlers of the same try do not catch
    // that, so the outer try is needed to turn it into a message.
    try {
        try {
            text = DecodeText(bytes, DefaultEncoding::Utf8, name);
        } catch (const TextDecodeError &) {
            text = DecodeText(bytes, DefaultEncoding::Ansi, name);
        }
    } catch (const std::runtime_error &error) {
        return error.what();
    }
    return {};
}

TEST_F(TextFileTest, FilesDecodedAsTheyAreReadLoadLikeBytesDecodedWhole)
{
    // A regular file is decoded a block at a time while it is read; whatever
    // straddles the end of a block (a sequence, a break, an error, a mark's
    // encoding's unit) must give the same text or the same error. The block
    // ends are tried over a few positions around each power of two from
    // 128 KiB to 512 KiB.
    const struct {
        const char *reason;
        QByteArray piece; // placed across a block's end
    } cases[] = {
        {"a two-byte sequence", "\xC3\xA9"},
        {"a three-byte sequence", "\xE2\x82\xAC"},
        {"a four-byte sequence", "\xF0\x9F\x98\x80"},
        {"CR LF", "\r\n"},
        {"lone CR then text", "\rx"},
        {"LF CR", "\n\r"},
        {"a cut sequence, then ASCII: Windows-1252", "\xE2\x82x"},
        {"a stray continuation byte: Windows-1252", "x\x80y"},
        {"a mark-like character inside the text", "\xEF\xBB\xBF"},
    };
    // With the mark, the two invalid pieces cannot fall back to Windows-1252 and must end in an
    // error; without it they load through the fallback.
    const QByteArray marks[] = {"", "\xEF\xBB\xBF"};
    for (const auto &c : cases) {
        for (const QByteArray &mark : marks) {
            for (qsizetype block = 128 * 1024; block <= 512 * 1024; block *= 2) {
                // The longest piece has four bytes, so starts from four bytes before the block's
                // end to one byte after it cover every way of cutting it.
                for (qsizetype shift = -4; shift <= 1; ++shift) {
                    SCOPED_TRACE(testing::Message() << c.reason << ", mark " << mark.size() << ", block " << block
                                                    << ", shift " << shift);
                    // The padding shrinks by the mark's size, so piece starts at offset block +
                    // shift with or without a mark. For the three bytes of €, shift -1 leaves E2
                    // before the block's end and 82 AC after it.
                    QByteArray bytes = mark + QByteArray(block + shift - mark.size(), 'a') + c.piece + "z\n";
                    const QString file = write(u"blocks.html"_qs, bytes);
                    QString whole;
                    // The same file name goes in because error messages quote it; otherwise the
                    // two errors could not be equal.
                    const std::string wholeError = loadWhole(bytes, file, whole);
                    QString loaded;
                    std::string error;
                    try {
                        loaded = LoadTextFile(file);
                    } catch (const std::runtime_error &e) {
                        error = e.what();
                    }
                    ASSERT_EQ(error, wholeError);
                    // When both sides fail, neither string has been assigned, so this compares two
                    // empty strings.
                    ASSERT_TRUE(loaded == whole);
                }
            }
        }
    }
}

TEST_F(TextFileTest, Utf16FilesDecodedAsTheyAreReadLoadLikeBytesDecodedWhole)
{
    for (const QByteArray &mark : {QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF")}) {
        // The odd lengths leave half a unit at the end, which must decode alike on both routes and
        // raise no error.
        for (const qsizetype length : {qsizetype(1 << 18) - 1, qsizetype(1 << 18), qsizetype(1 << 18) + 1}) {
            SCOPED_TRACE(testing::Message() << "mark " << int(uchar(mark[0])) << ", " << length << " bytes");
            QByteArray bytes = mark + QByteArray(length, '\0');
            // The step is odd, so the line feeds alternate between even and odd offsets. After FF
            // FE, offset 2 is a low byte and gives U+000A, a break, while offset 99 is a high byte
            // and gives U+0A00, which is ordinary text; after FE FF the roles swap. Searching for
            // the bare byte 0x0A would therefore split in the wrong places.
            for (qsizetype i = 2; i + 1 < bytes.size(); i += 97)
                bytes[i] = '\n'; // breaks at both byte positions of a unit
            const QString file = write(u"utf16.txt"_qs, bytes);
            QString whole;
            ASSERT_EQ(loadWhole(bytes, file, whole), "");
            EXPECT_TRUE(LoadTextFile(file) == whole);
        }
    }
}

TEST_F(TextFileTest, UnopenableFilesFailAndLeaveTheList)
{
    const QStringList before = {u"previous"_qs};
    // One list passes through all three failing loads, so the last comparison shows that none of
    // them changed it.
    QStringList lines = before;

    const std::string missing = loadError(path(u"missing.html"_qs), DefaultEncoding::Utf8, lines);
    EXPECT_NE(missing.find("Cannot open file"), std::string::npos) << missing;
    EXPECT_NE(missing.find("missing.html"), std::string::npos) << missing;

    const std::string folder = loadError(m_dir.path(), DefaultEncoding::Ansi, lines);
    EXPECT_NE(folder.find("Cannot open file"), std::string::npos) << folder;

    const std::string invalid = loadError(write(u"bad.txt"_qs, "\xE9"), DefaultEncoding::Utf8, lines);
    EXPECT_EQ(invalid, "The file \"" + path(u"bad.txt"_qs).toStdString() + "\" is not valid UTF-8.");
    EXPECT_EQ(lines, before);
}

// Standard input closed at start holds /dev/null write-only since: naming it
// is an error, never an empty page; one that is open reads as any file.
TEST_F(TextFileTest, AClosedStandardInputIsAnErrorByAnyOfItsNames)
{
    // Descriptor 0 belongs to the whole process, so it is saved and put back for the tests that
    // follow. Results are gathered in locals and checked only after restore().
    const int saved = ::dup(STDIN_FILENO);
    ASSERT_GE(saved, 0);
    const auto restore = [saved] {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    };
    ::close(STDIN_FILENO);
    OpenClosedStandardStreams();
    std::string errors[3];
    const QString names[3] = {u"/dev/stdin"_qs, u"/dev/fd/0"_qs, u"/proc/self/fd/0"_qs};
    // A name that loads without an error leaves its entry empty, and the comparison at the end
    // then fails.
    for (int i = 0; i < 3; ++i) {
        try {
            LoadTextFile(names[i]);
        } catch (const std::runtime_error &error) {
            errors[i] = error.what();
        }
    }
    const bool wasClosed = StandardInputIsClosed();
    // A page on standard input, opened by name.
    const QString page = write(u"page.html"_qs, "<p>x</p>");
    // Descriptor 0 is in use at this point, so open returns another number; dup2 then makes 0
    // refer to the page, and the extra descriptor can be closed.
    const int pageFd = ::open(QFile::encodeName(page).constData(), O_RDONLY | O_CLOEXEC);
    ::dup2(pageFd, STDIN_FILENO);
    ::close(pageFd);
    // The answer has to follow the descriptor's present state: true before dup2, false now.
    const bool openNow = !StandardInputIsClosed();
    const QString read = LoadTextFile(u"/dev/stdin"_qs);
    restore();

    EXPECT_TRUE(wasClosed);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(errors[i], "Cannot open file \"" + names[i].toStdString() + "\": standard input is closed.");
    EXPECT_TRUE(openNow);
    // The page has no final break, yet the loaded text ends its last line with CR LF.
    EXPECT_EQ(read, u"<p>x</p>\r\n"_qs);
}

TEST_F(TextFileTest, SavesUtf8WithoutMarkAndCrLfAfterEveryLine)
{
    const QString file = path(u"out.txt"_qs);
    saveLines(file, {u"é€"_qs, u""_qs, u"\U0001F600 x"_qs});
    // Pins the exact bytes: é takes two, € three and the emoji four, and the empty middle line
    // shows as two CR LF in a row.
    EXPECT_EQ(read(file), QByteArray("\xC3\xA9\xE2\x82\xAC\r\n\r\n\xF0\x9F\x98\x80 x\r\n"));

    saveLines(file, {});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(read(file), QByteArray()) << "an existing file is replaced; no lines give an empty file";

    saveLines(file, {u""_qs});
    EXPECT_EQ(read(file), QByteArray("\r\n"));
}

// The first line's 2^19 - 1 letters put the high surrogate at index 524287 and the low one at
// 524288. Encoding the two halves separately would not give the character back.
TEST_F(TextFileTest, SaveAndLoadRoundTripLargeDocuments)
{
    // Lines longer than the write buffer and enough lines to fill it many times.
    QStringList lines;
    // A surrogate pair across the boundary of the first piece encoded.
    lines << QString((1 << 19) - 1, u'a') + u"\U0001F600"_qs;
    lines << QString(400000, u'ş') << u""_qs;
    for (int i = 0; i < 60000; ++i)
        lines << QStringLiteral("line %1 \u00E9\u4E2D").arg(i);
    lines << QString(1 << 20, u'x');

    const QString file = path(u"large.txt"_qs);
    saveLines(file, lines);
    QStringList loaded;
    LoadLinesFromFile(file, DefaultEncoding::Utf8, loaded);
    EXPECT_TRUE(loaded == lines);
}

TEST_F(TextFileTest, FailedSavesChangeNothing)
{
    const QString intoMissingFolder = path(u"no/such/folder/out.txt"_qs);
    EXPECT_THROW(saveLines(intoMissingFolder, {u"a"_qs}), std::runtime_error);
    EXPECT_FALSE(QFile::exists(intoMissingFolder));
    // Saving must not create the missing parent folders either.
    EXPECT_FALSE(QDir(path(u"no"_qs)).exists());

    EXPECT_THROW(saveLines(m_dir.path(), {u"a"_qs}), std::runtime_error) << "a folder is not a file";
    // An empty listing after both failures shows that neither left a partial file behind in the
    // listing.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

} // namespace
