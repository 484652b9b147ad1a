#include "text/commandline.h"

#include <QFile>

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

QString ArgumentBytesError(int argc, const char *const *argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i]);
        if (QFile::encodeName(QFile::decodeName(bytes)) == bytes)
            continue;
        // Shown byte for byte: ASCII as it is, every other byte as \xHH.
        QString shown;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7f)
                shown += QLatin1Char(c);
            else
                shown += QString::asprintf("\\x%02X", byte);
        }
        return QStringLiteral("The argument \"%1\" is not a file name this program can use: its bytes are not "
                              "valid in the system's encoding.")
            .arg(shown);
    }
    return QString();
}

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
    static const QString outputKeyword = QStringLiteral("-output");
    static const QString inputKeyword = QStringLiteral("-input");

    // Keywords given as arguments of their own mark where the paths are, so
    // a path that holds "-output" or "-input" stays whole. An "-output" in
    // front of "-input" is left to the rule below, which makes the line
    // invalid.
    const qsizetype inputAt = arguments.indexOf(inputKeyword);
    const qsizetype firstOutput = arguments.indexOf(outputKeyword);
    const qsizetype outputAt = inputAt < 0 || firstOutput < inputAt ? -1 : arguments.indexOf(outputKeyword, inputAt + 1);
    if (outputAt > 0) {
        CommandLinePaths paths;
        paths.input = arguments.mid(inputAt + 1, outputAt - inputAt - 1).join(u' ');
        paths.output = arguments.mid(outputAt + 1).join(u' ');
        return paths;
    }

    // Otherwise the joined line is cut at the keywords wherever they stand.
    QString line;
    for (const QString &argument : arguments) {
        line += argument;
        line += u' ';
    }

    CommandLinePaths paths;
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
