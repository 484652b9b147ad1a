// Whether each conversion's time grows linearly with its input: every input
// (a conversion target's corpus file, or one of the shapes below), repeated
// until it is some kilobytes long, is converted once, then repeated 2, 4 and
// 8 times; the times may grow at most about that much. A quadratic path
// grows 4, 16 and 64 times and stands out at once. Run by `make fuzz`, never
// by `make test`: it measures time, which a loaded machine distorts.
//
//   peelmark_lineartime FILE_OR_FOLDER...
// Exits 1 when some input grew too fast, and names it.

#include "strip/minifier.h"
#include "strip/regexmethod.h"
#include "strip/stringbuildermethod.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace peelmark;

namespace {

using Clock = std::chrono::steady_clock;

struct Method {
    const char *name;
    std::function<QString(const QString &)> convert;
    double worstRatio = 0;
    int faults = 0;
};

// Shapes that once made a conversion scan ahead from every position.
const char *const kShapes[] = {
    "<script", "<style", "<!--", "<!-", "<", "<s", "&#", "&#x", "&amp", "<br", "</p", "<pre", "<textarea ",
    "<script>", "<style>x", "<!-- -- ->", "<a href='", "&#12345678901234567890", "</script", "<s<s<s>",
};

// A corpus file of a conversion target: its first byte holds the switches
// (bit 1: UTF-16 code units follow), the rest is the document.
QString textOfCorpusFile(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const QByteArray rest = bytes.sliced(1);
    if ((bytes[0] & 2) == 0)
        return QString::fromUtf8(rest);
    QString text(rest.size() / 2, Qt::Uninitialized);
    std::memcpy(text.data(), rest.constData(), size_t(rest.size() / 2) * 2);
    return text;
}

double secondsFor(const Method &method, const QString &text)
{
    auto best = Clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        const auto start = Clock::now();
        const QString result = method.convert(text);
        best = std::min(best, Clock::now() - start);
        if (result.size() > text.size())
            std::abort();
    }
    return std::chrono::duration<double>(best).count();
}

// Checks one input with one method; true when its time stayed linear.
bool checkLinear(Method &method, const QString &unit, const QString &label)
{
    constexpr qsizetype kBaseUnits = 16 * 1024;
    QString base = unit;
    while (base.size() < kBaseUnits)
        base += unit;
    double t1 = secondsFor(method, base);
    bool linear = true;
    for (int k : {2, 4, 8}) {
        const QString repeated = base.repeated(k);
        double tk = secondsFor(method, repeated);
        // Generous: a shared machine's noise, and 2 ms for inputs that take
        // hardly any time at all. A slow measure is taken again before it
        // counts: a preempted run or a first touch of fresh memory is no
        // quadratic path.
        auto tooSlow = [&] { return tk > 2.5 * k * t1 + 0.002; };
        for (int retry = 0; retry < 3 && tooSlow(); ++retry) {
            t1 = std::min(t1, secondsFor(method, base));
            tk = std::min(tk, secondsFor(method, repeated));
        }
        method.worstRatio = std::max(method.worstRatio, tk / std::max(t1, 1e-6) / k);
        if (tooSlow()) {
            std::printf("  %s: %s repeated %d times took %.1f ms, once %.1f ms\n", method.name,
                        qPrintable(label), k, tk * 1000, t1 * 1000);
            linear = false;
        }
    }
    return linear;
}

void collectFiles(const QString &path, QStringList &files)
{
    if (QFileInfo(path).isDir()) {
        QDirIterator it(path, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(it.next());
    } else {
        files.append(path);
    }
}

} // namespace

int main(int argc, char **argv)
{
    Method methods[] = {
        {"Regex", [](const QString &text) { return StripRegex(text); }},
        {"StringBuilder", [](const QString &text) { return StripStringBuilder(text); }},
        {"Minify", [](const QString &text) { return MinifyHtml(text); }},
    };

    QList<std::pair<QString, QString>> inputs; // label, text
    for (const char *shape : kShapes)
        inputs.append({QStringLiteral("shape \"%1\"").arg(QLatin1StringView(shape)), QString::fromLatin1(shape)});
    QStringList files;
    for (int i = 1; i < argc; ++i)
        collectFiles(QString::fromLocal8Bit(argv[i]), files);
    for (const QString &fileName : std::as_const(files)) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = textOfCorpusFile(file.readAll());
        if (!text.isEmpty())
            inputs.append({fileName, text});
    }

    int faults = 0;
    for (Method &method : methods) {
        for (const auto &[label, text] : std::as_const(inputs)) {
            if (!checkLinear(method, text, label))
                ++method.faults;
        }
        std::printf("linear time: %-13s %5lld inputs, worst growth %.2f x the input's, %d too fast\n",
                    method.name, static_cast<long long>(inputs.size()), method.worstRatio, method.faults);
        faults += method.faults;
    }
    return faults == 0 ? 0 : 1;
}
