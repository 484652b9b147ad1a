/*
 * Reads the run's options from the arguments before the paths, and holds the usage text. The
 * parser walks the list once: its own options take the next argument as their value, toolkit
 * options are stepped over, and other words starting with a dash are errors. The first error ends
 * the parse and is returned as text, not thrown.
 */
#include "conversion/runoptions.h"

#include <QSet>

namespace peelmark {

namespace {

// The toolkit's own command-line options, which the window's application
// object takes out of the arguments: with and without a value.
bool IsToolkitOption(const QString &argument, bool *takesValue)
{
    // Options listed here make the parser skip the argument after them too, so one put in the
    // wrong set would cause its value to be judged as an option, or a real option to be missed.
    static const QSet<QString> withValue = {
        QStringLiteral("-platform"), QStringLiteral("-platformpluginpath"), QStringLiteral("-platformtheme"),
        QStringLiteral("-plugin"), QStringLiteral("-qmljsdebugger"), QStringLiteral("-style"),
        QStringLiteral("-stylesheet"), QStringLiteral("-session"), QStringLiteral("-display"),
        QStringLiteral("-geometry"), QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowtitle"),
        QStringLiteral("-qwindowicon"), QStringLiteral("-name"), QStringLiteral("-title"),
        QStringLiteral("-font"), QStringLiteral("-fn"), QStringLiteral("-bg"), QStringLiteral("-background"),
        QStringLiteral("-fg"), QStringLiteral("-foreground"), QStringLiteral("-btn"), QStringLiteral("-button"),
        QStringLiteral("-visual"), QStringLiteral("-im"), QStringLiteral("-dialogs"),
    };
    static const QSet<QString> alone = {
        QStringLiteral("-reverse"), QStringLiteral("-widgetcount"), QStringLiteral("-nograb"),
        QStringLiteral("-dograb"), QStringLiteral("-sync"), QStringLiteral("-testability"),
        QStringLiteral("-ncols"), QStringLiteral("-cmap"),
    };
    // The toolkit also takes them with two dashes.
    const QString option = argument.startsWith(QLatin1String("--")) ? argument.mid(1) : argument;
    // Only one dash is taken off, so "--style" is looked up as "-style", while "---style" stays
    // unknown.
    if (withValue.contains(option)) {
        *takesValue = true;
        return true;
    }
    *takesValue = false;
    return alone.contains(option);
}

// The match is exact and case-sensitive: "regex" is accepted, "Regex" gives nullopt, which the
// parser reports as an unknown method.
std::optional<StripMethod> MethodFromWord(const QString &word)
{
    if (word == QLatin1String("regex"))
        return StripMethod::Regex;
    if (word == QLatin1String("stringbuilder"))
        return StripMethod::StringBuilder;
    if (word == QLatin1String("browser"))
        return StripMethod::Browser;
    if (word == QLatin1String("minify"))
        return StripMethod::HTMLMinify;
    return std::nullopt;
}

} // namespace

ParsedRunOptions ParseRunOptions(const QStringList &arguments)
{
    ParsedRunOptions parsed;
    // Returns a copy of the result with the message set. Options read before the failure are still
    // in it, so a caller must look at `error` first.
    auto fail = [&parsed](const QString &message) {
        parsed.error = message;
        return parsed;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // A match anywhere in the argument ends the options, and this test comes before the
        // others, so the path arguments are not taken for unknown options.
        if (argument.contains(QLatin1String("-input")) || argument.contains(QLatin1String("-output")))
            break;
        const bool known = argument == QLatin1String("-method") || argument == QLatin1String("-ignore-whitespaces")
                        || argument == QLatin1String("-jobs");
        if (known) {
            // In "-method -input a.html" the value is missing; without the second test "-input"
            // would be swallowed as the method's name.
            if (i + 1 >= arguments.size() || arguments[i + 1].contains(QLatin1String("-input")))
                return fail(QStringLiteral("Option %1 needs a value.").arg(argument));
            // Moves the index onto the value, so the loop's own step goes on behind it. An option
            // given twice is simply overwritten, and the last one counts.
            const QString &value = arguments[++i];
            if (argument == QLatin1String("-method")) {
                parsed.options.method = MethodFromWord(value);
                if (!parsed.options.method)
                    return fail(QStringLiteral("Unknown method \"%1\".").arg(value));
            } else if (argument == QLatin1String("-ignore-whitespaces")) {
                if (value != QLatin1String("on") && value != QLatin1String("off"))
                    return fail(QStringLiteral("Unknown value \"%1\" for -ignore-whitespaces.").arg(value));
                parsed.options.ignoreWhitespaces = value == QLatin1String("on");
            } else {
                bool ok = false;
                const int jobs = value.toInt(&ok);
                // 0 is refused here although it is the field's default: "one per core" is chosen
                // by leaving the option out. Text that is no number, or overflows an int, clears
                // `ok`.
                if (!ok || jobs < 1 || jobs > 1024)
                    return fail(QStringLiteral("The number of jobs must be from 1 to 1024, not \"%1\".").arg(value));
                parsed.options.jobs = jobs;
            }
            continue;
        }
        bool takesValue = false;
        if (IsToolkitOption(argument, &takesValue)) {
            // The value is skipped unread, so "-geometry -5+10" does not fail as an unknown
            // option. A missing value just ends the loop.
            if (takesValue)
                ++i;
            continue;
        }
        // Tested last, once the known and toolkit options are ruled out. A word without a leading
        // dash falls through and is ignored.
        if (argument.startsWith(QLatin1Char('-')))
            return fail(QStringLiteral("Unknown option \"%1\".").arg(argument));
    }
    return parsed;
}

QString UsageText(const QString &program)
{
    return QStringLiteral(
               "Usage: %1 [options] -input <HTML file> -output <text file>\n"
               "       %1 [options] -input <folder> -output <folder>\n"
               "Options:\n"
               "  -method regex|stringbuilder|browser|minify   the strip method for this run\n"
               "  -ignore-whitespaces on|off                   trim lines and drop blank ones, for this run\n"
               "  -jobs N                                      files converted at once in a folder (default: one per core)")
        .arg(program);
}

} // namespace peelmark
