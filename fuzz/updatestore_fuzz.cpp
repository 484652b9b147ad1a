// The update store's QSettings text, read and changed in memory: the bytes
// are Peelmark.conf. Every key the file names reads the same after another
// key is written; the written key reads as written; a well-formed file stays
// well-formed.

#include "fuzzsupport.h"

#include "online/qsettingstext.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

using namespace peelmark;

namespace {

using Name = std::pair<QString, QString>; // section, key

// Candidate names as the file writes them: every bracketed name and every
// part before an '=', up to a few of each, and the store's own.
QList<Name> namesIn(const QString &text)
{
    constexpr qsizetype kMost = 12;
    QStringList sections{QStringLiteral("Settings")};
    QStringList keys{QStringLiteral("HowMany")};
    for (const QString &rawLine : text.split(u'\n')) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(u'[') && line.contains(u']') && sections.size() < kMost)
            sections.append(line.sliced(1, line.indexOf(u']') - 1).trimmed());
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && keys.size() < kMost)
            keys.append(line.first(equals).trimmed());
    }
    QList<Name> names;
    for (const QString &section : std::as_const(sections)) {
        for (const QString &key : std::as_const(keys))
            names.append({section, key});
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first bytes up to a NUL are the value to write; the rest is the file.
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const qsizetype nul = bytes.indexOf('\0');
    const QString value = nul < 0 ? QString() : QString::fromUtf8(bytes.first(nul));
    const QByteArray ini = nul < 0 ? bytes : bytes.sliced(nul + 1);
    return fuzz::runTimed([&] {
        const bool wellFormed = IsWellFormedQSettingsText(ini);
        const QList<Name> names = namesIn(QString::fromUtf8(ini));
        QList<std::optional<QString>> before;
        for (const auto &[section, key] : names)
            before.append(QSettingsValue(ini, section, key));

        // Each candidate in turn is the one written, up to a few.
        for (qsizetype w = 0; w < std::min<qsizetype>(names.size(), 4); ++w) {
            const auto &[writtenSection, writtenKey] = names[w];
            const QByteArray written = WithQSettingsValue(ini, writtenSection, writtenKey, value);
            PEELMARK_FUZZ_CHECK(!wellFormed || IsWellFormedQSettingsText(written));
            PEELMARK_FUZZ_CHECK(QSettingsValue(written, writtenSection, writtenKey) == value);
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (names[i] != names[w]) {
                    PEELMARK_FUZZ_CHECK(QSettingsValue(written, names[i].first, names[i].second) == before[i]);
                }
            }
            // Writing the same value again changes nothing.
            PEELMARK_FUZZ_CHECK(WithQSettingsValue(written, writtenSection, writtenKey, value) == written);
        }
    });
}
