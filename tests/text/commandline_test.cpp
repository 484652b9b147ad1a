/*
 * Checks how a program's arguments become an input and an output path, and how an argument whose
 * bytes do not decode is reported. Each row of the first table goes through one parameterized test
 * that splits the list and compares both paths. The second table hands raw argument arrays to the
 * byte check and looks for the escaped argument in its message. The two parts share no state.
 */
#include "text/commandline.h"

#include <gtest/gtest.h>

#include <vector>

using namespace peelmark;

namespace {

struct SplitCase {
    const char *reason;
    // Without the program's path, unlike the argv rows of the byte check below.
    QStringList arguments;
    QString input;
    QString output;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SplitCase; without it a failing case would be printed as raw bytes.
void PrintTo(const SplitCase &c, std::ostream *os)
{
    *os << c.reason;
}

class SplitArgumentLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArgumentLineTest, Splits)
{
    const SplitCase &c = GetParam();
    const CommandLinePaths paths = SplitArgumentLine(c.arguments);
    EXPECT_EQ(paths.input, c.input) << c.reason;
    EXPECT_EQ(paths.output, c.output) << c.reason;
    // There is no column for validity: a row is valid exactly when both expected paths are
    // non-empty, so a lone -input, with "a.html " and an empty output, must be invalid.
    EXPECT_EQ(paths.isValid(), !c.input.isEmpty() && !c.output.isEmpty()) << c.reason;
}

// Where no argument is a keyword by itself, the character before -output and the one after each
// keyword are dropped as if they were blanks. So "-input C:\x-output\a.html -output b.txt" gives
// "C:\" (the x is lost) and "a.html -output b.txt" (the backslash is lost), and "-inputa.html"
// gives ".html". Test names end in the row's index, so a row inserted in the middle renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitArgumentLineTest,
    ::testing::Values(
        SplitCase{"worked split with a quoted blank",
                  {u"-input"_qs, u"C:\\in\\page one.html"_qs, u"-output"_qs, u"C:\\out\\page.txt"_qs},
                  u"C:\\in\\page one.html"_qs, u"C:\\out\\page.txt"_qs},
        SplitCase{"plain pair", {u"-input"_qs, u"a.html"_qs, u"-output"_qs, u"b.txt"_qs}, u"a.html"_qs,
                  u"b.txt"_qs},
        SplitCase{"unquoted blank is rejoined",
                  {u"-input"_qs, u"my"_qs, u"page.html"_qs, u"-output"_qs, u"out"_qs, u"file.txt"_qs},
                  u"my page.html"_qs, u"out file.txt"_qs},
        SplitCase{"text before -input is ignored", {u"x"_qs, u"-input"_qs, u"a"_qs, u"-output"_qs, u"b"_qs},
                  u"a"_qs, u"b"_qs},
        SplitCase{"-output before -input: the cut line is empty",
                  {u"-output"_qs, u"b.txt"_qs, u"-input"_qs, u"a.html"_qs}, u""_qs, u"b.txt -input a.html"_qs},
        SplitCase{"lone -input", {u"-input"_qs, u"a.html"_qs}, u"a.html "_qs, u""_qs},
        SplitCase{"lone -output", {u"-output"_qs, u"b.txt"_qs}, u""_qs, u"b.txt"_qs},
        SplitCase{"-input without a path", {u"-input"_qs, u"-output"_qs, u"b.txt"_qs}, u""_qs, u"b.txt"_qs},
        SplitCase{"-output without a path", {u"-input"_qs, u"a.html"_qs, u"-output"_qs}, u"a.html"_qs, u""_qs},
        SplitCase{"both keywords alone", {u"-input"_qs, u"-output"_qs}, u""_qs, u""_qs},
        SplitCase{"keywords are case-sensitive", {u"-INPUT"_qs, u"a.html"_qs, u"-OUTPUT"_qs, u"b.txt"_qs}, u""_qs,
                  u""_qs},
        SplitCase{"keywords of their own keep a path that holds one whole",
                  {u"-input"_qs, u"C:\\x-output\\a.html"_qs, u"-output"_qs, u"b-input.txt"_qs},
                  u"C:\\x-output\\a.html"_qs, u"b-input.txt"_qs},
        SplitCase{"without keywords of their own the first -output in the line wins",
                  {u"-input C:\\x-output\\a.html -output b.txt"_qs}, u"C:\\"_qs, u"a.html -output b.txt"_qs},
        SplitCase{"an -output in front of -input makes the line invalid, whatever follows",
                  {u"-output"_qs, u"z"_qs, u"-input"_qs, u"a"_qs, u"-output"_qs, u"b"_qs, u"-output"_qs, u"c"_qs},
                  u""_qs, u"z -input a -output b -output c"_qs},
        SplitCase{"the first -output after -input ends the input",
                  {u"-input"_qs, u"a"_qs, u"-output"_qs, u"b"_qs, u"-output"_qs, u"c"_qs}, u"a"_qs, u"b -output c"_qs},
        SplitCase{"a single file name", {u"C:\\docs\\page.html"_qs}, u""_qs, u""_qs},
        SplitCase{"keyword glued to its path", {u"-inputa.html"_qs, u"-outputb.txt"_qs}, u".html"_qs,
                  u".txt"_qs},
        SplitCase{"no arguments", {}, u""_qs, u""_qs},
        SplitCase{"empty arguments", {u""_qs, u""_qs}, u""_qs, u""_qs}),
    [](const auto &param) { return std::to_string(param.index); });

TEST(ArgumentBytesErrorTest, NamesAnyArgumentWhoseBytesDoNotDecode)
{
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text. The character after such an escape
    // must not be a hexadecimal digit, because C++ would read it into the escape.
    const struct {
        std::vector<const char *> argv; // the program's path first
        const char *named;              // as the error shows it; null: no error
        const char *why;
    } cases[] = {
        {{"peelmark", "-input", "a.html", "-output", "b.txt"}, nullptr, "every argument decodes"},
        {{"/opt/p\xffmark", "-input", "a.html", "-output", "b.txt"}, nullptr, "the program's own path is not looked at"},
        {{"peelmark", "-input", "a\xff.html", "-output", "b.txt"}, "a\\xFF.html", "the input"},
        {{"peelmark", "-input", "a.html", "-output", "o\xfe.txt"}, "o\\xFE.txt", "only the last argument"},
        {{"peelmark", "-input", "a\xff.html", "-output", "o\xfe.txt"}, "a\\xFF.html", "the first of two is named"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The arrays have no closing null pointer, so the count is the only bound the function
        // gets.
        const QString error = ArgumentBytesError(int(c.argv.size()), c.argv.data());
        if (c.named) {
            EXPECT_TRUE(error.contains(QLatin1String(c.named))) << error.toStdString();
        } else {
            EXPECT_EQ(error, QString());
        }
    }
}

} // namespace
