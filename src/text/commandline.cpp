#include "text/commandline.h"

namespace peelmark {

namespace {

// Up to `count` characters from the 1-based `position`, forgiving like the
// classic string routine: a position before the start counts from the start,
// one past the end or a count below one gives the empty text.
QString copyOf(const QString &text, qsizetype position, qsizetype count)
{
    if (position < 1)
        position = 1;
    if (count <= 0 || position > text.size())
        return QString();
    return text.mid(position - 1, count);
}

} // namespace

QStringList ArgumentsAsPassed(int argc, const char *const *argv)
{
    QStringList arguments;
    arguments.reserve(argc > 1 ? argc - 1 : 0);
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

CommandLinePaths SplitArgumentLine(const QStringList &arguments)
{
    QString line;
    for (const QString &argument : arguments) {
        line += argument;
        line += u' ';
    }

    CommandLinePaths paths;
    static const QString outputKeyword = QStringLiteral("-output");
    static const QString inputKeyword = QStringLiteral("-input");

    // Positions below are 1-based, as the rule counts them.
    const qsizetype p = line.indexOf(outputKeyword) + 1;
    if (p > 0) {
        // Past the keyword and the blank behind it, without the blank that
        // ends the line.
        paths.output = copyOf(line, p + 8, line.size() - (p + 8));
        // Keep what stands before the blank in front of the keyword.
        line = copyOf(line, 1, p - 2);
    }

    const qsizetype q = line.indexOf(inputKeyword) + 1;
    if (q > 0)
        paths.input = copyOf(line, q + 7, line.size());

    return paths;
}

} // namespace peelmark
