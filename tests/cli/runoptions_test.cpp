// The choices given for one run in front of "-input", and which part of the
// program a start goes to.
#include "cli/road.h"
#include "conversion/runoptions.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

// Splits at single blanks and drops empty parts, so a row's text cannot express an argument that
// is empty or holds a blank. "-jobs 3 -input a" becomes four arguments.
QStringList Words(const char *line)
{
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// Each row must parse without an error, and all three fields are compared, also those the row does
// not set. An option that changed a neighbouring field would therefore fail its row.
TEST(RunOptionsTest, ReadsTheOptionsBeforeTheInput)
{
    // An empty optional is unequal to every StripMethod value, so a parser that filled in a
    // default method instead of leaving the choice open would fail these rows.
    const std::optional<StripMethod> none;
    const struct {
        const char *arguments;
        std::optional<StripMethod> method;
        // Three states: "off" gives false, which must stay distinct from nullopt, the result when
        // the option is absent.
        std::optional<bool> ignore;
        // 0 means that no number was given. It cannot be mistaken for a given one, because the
        // next test has "-jobs 0" refused; accepted values reach up to 1024.
        int jobs;
        const char *why;
    } cases[] = {
        {"-input a -output b", none, std::nullopt, 0, "no options: the stored settings hold"},
        {"-method regex -input a -output b", StripMethod::Regex, std::nullopt, 0, "regex"},
        {"-method stringbuilder -input a -output b", StripMethod::StringBuilder, std::nullopt, 0, "stringbuilder"},
        {"-method browser -input a -output b", StripMethod::Browser, std::nullopt, 0, "browser"},
        {"-method minify -input a -output b", StripMethod::HTMLMinify, std::nullopt, 0, "minify"},
        {"-ignore-whitespaces on -input a -output b", none, true, 0, "on"},
        {"-ignore-whitespaces off -input a -output b", none, false, 0, "off"},
        {"-jobs 3 -method minify -ignore-whitespaces off -input a -output b", StripMethod::HTMLMinify, false, 3,
         "several, in any order"},
        {"-method regex -method minify -input a -output b", StripMethod::HTMLMinify, std::nullopt, 0, "the last wins"},
        {"word -input a -output b", none, std::nullopt, 0, "plain text in front is ignored, as it always was"},
        {"-platform offscreen -reverse -input a -output b", none, std::nullopt, 0, "the toolkit's options pass"},
        {"--platform offscreen --reverse -input a -output b", none, std::nullopt, 0,
         "the toolkit takes its options with two dashes too"},
        {"-fn -misc-fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1 -input a -output b", none, std::nullopt, 0,
         "a toolkit option's value is skipped, also one that starts with a dash"},
        {"-jobs 1024 -input a -output b", none, std::nullopt, 1024, "the most jobs"},
        {"-input a -output b -method nonsense", none, std::nullopt, 0, "after the input everything is path"},
        {"-input -method -output b", none, std::nullopt, 0, "a path that looks like an option is a path"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const ParsedRunOptions parsed = ParseRunOptions(Words(c.arguments));
        // QString compares a null and an empty string as equal, so either passes as no error.
        EXPECT_EQ(parsed.error, QString());
        EXPECT_EQ(parsed.options.method, c.method);
        EXPECT_EQ(parsed.options.ignoreWhitespaces, c.ignore);
        EXPECT_EQ(parsed.options.jobs, c.jobs);
    }
}

// Covers both sides of the limits accepted above: 1024 jobs pass there, 1025 fail here. In
// "-method -input a -output b" the error has to name -method, so -input is not taken as its value,
// unlike the toolkit's -fn, whose value may start with a dash.
TEST(RunOptionsTest, RefusesWhatItDoesNotKnow)
{
    const struct {
        const char *arguments;
        // A part of the error text, not the whole: the refused value, or the option itself when it
        // is unknown or its value is missing.
        const char *message;
        const char *why;
    } cases[] = {
        {"-methd regex -input a -output b", "-methd", "misspelt option"},
        {"-method Regex -input a -output b", "Regex", "values are lower case words"},
        {"-method ie -input a -output b", "ie", "unknown method"},
        {"-ignore-whitespaces yes -input a -output b", "yes", "only on and off"},
        {"-method -input a -output b", "-method", "value missing before the input"},
        {"-jobs 0 -input a -output b", "0", "at least one job"},
        {"-jobs 1025 -input a -output b", "1025", "at most 1024 jobs"},
        {"-jobs many -input a -output b", "many", "a number"},
        {"-method", "-method", "value missing at the end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const ParsedRunOptions parsed = ParseRunOptions(Words(c.arguments));
        // An empty error contains none of these words, so this check also fails when a bad line is
        // accepted. The parsed options are not looked at.
        EXPECT_TRUE(parsed.error.contains(QLatin1String(c.message))) << parsed.error.toStdString();
    }
}

TEST(RoadTest, ChoosesByArgumentsAndDisplay)
{
    // The folder is deleted when this object goes out of scope, so it has to outlive the loop: the
    // folder rows name a directory that exists during the call.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    // Only a name: the file is never created, so the rows that use it expect their road without a
    // readable input.
    const QString file = dir.filePath(QStringLiteral("page.html"));
    const struct {
        QStringList arguments;
        // Passed in as a plain flag, which keeps the rows independent of the display of the
        // machine that runs the test. The same file pair gives SingleFile for false and Window for
        // true.
        bool display;
        Road road;
        const char *why;
    } cases[] = {
        {{QStringLiteral("-input"), file, QStringLiteral("-output"), QStringLiteral("x.txt")}, false,
         Road::SingleFile, "a pair of files without a display needs no window"},
        {{QStringLiteral("-input"), file, QStringLiteral("-output"), QStringLiteral("x.txt")}, true, Road::Window,
         "with a display the window converts, as it always did"},
        {{QStringLiteral("-input"), folder, QStringLiteral("-output"), QStringLiteral("out")}, true, Road::Folder,
         "a folder never opens a window, display or not"},
        {{QStringLiteral("-input"), folder, QStringLiteral("-output"), QStringLiteral("out")}, false, Road::Folder,
         "a folder without a display"},
        {{QStringLiteral("-output"), QStringLiteral("x.txt"), QStringLiteral("-input"), file}, false, Road::Window,
         "an invalid pair keeps its old answer from the window"},
        {{}, false, Road::Window, "no arguments: the window's usage line or the window itself"},
        {{QStringLiteral("-bogus"), QStringLiteral("-input"), file, QStringLiteral("-output"),
          QStringLiteral("x.txt")}, true, Road::Usage, "an unknown option is refused, display or not"},
        {{QStringLiteral("--help")}, true, Road::Help, "help is printed, display or not"},
        {{QStringLiteral("--version")}, false, Road::Version, "so is the version"},
        {{QStringLiteral("--help"), QStringLiteral("--version")}, false, Road::Usage,
         "each only as the only argument"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(ChooseRoad(c.arguments, c.display).road, c.road);
    }
}

} // namespace
