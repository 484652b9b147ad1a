// settings.ini reading: the bytes are the file. A file the store reads is
// written back by a flush (one of its keys rewritten with its own value) as a
// file that reads as the same values, for every section and key the file
// names.

#include "fuzzsupport.h"

#include "settings/settingsstore.h"
#include "text/whitespace.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace peelmark;

namespace {

std::unique_ptr<QTemporaryDir> g_folder;

// Candidate names: every bracketed name and every part before an '=', as
// the file writes them, up to a few of each.
void collectNames(const QString &text, QStringList &sections, QStringList &keys)
{
    constexpr qsizetype kMost = 12;
    for (const QString &rawLine : text.split(u'\n')) {
        const QStringView line = TrimControls(rawLine);
        if (line.startsWith(u'[') && line.endsWith(u']') && sections.size() < kMost)
            sections.append(TrimControls(line.sliced(1, line.size() - 2)).toString());
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && keys.size() < kMost)
            keys.append(TrimControls(line.first(equals)).toString());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_folder = std::make_unique<QTemporaryDir>();
    if (!g_folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString fileName = g_folder->filePath(QStringLiteral("settings.ini"));
    const QByteArray bytes = fuzz::bytesOf(data, size);
    return fuzz::runTimed([&] {
        {
            QFile file(fileName);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
                std::abort();
        }
        std::unique_ptr<SettingsStore> read;
        try {
            read = std::make_unique<SettingsStore>(fileName);
        } catch (const std::runtime_error &) {
            return; // not UTF-8: refused, as the program refuses it
        }
        QStringList sections;
        QStringList keys;
        collectNames(QString::fromUtf8(bytes), sections, keys);
        sections.append(QStringLiteral("Settings"));
        keys.append(QStringLiteral("StripMethod"));

        const QString absent = QStringLiteral("\x01absent");
        QStringList values;
        for (const QString &section : std::as_const(sections)) {
            for (const QString &key : std::as_const(keys))
                values.append(read->readString(section, key, absent));
        }

        // The first value the file holds is written again, as a change.
        for (qsizetype k = 0; k < values.size(); ++k) {
            if (values[k] == absent)
                continue;
            read->writeString(sections[k / keys.size()], keys[k % keys.size()], values[k]);
            break;
        }
        read->flush();

        const SettingsStore reread(fileName);
        qsizetype i = 0;
        for (const QString &section : std::as_const(sections)) {
            for (const QString &key : std::as_const(keys)) {
                PEELMARK_FUZZ_CHECK(reread.readString(section, key, absent) == values[i]);
                PEELMARK_FUZZ_CHECK(read->readString(section, key, absent) == values[i]);
                ++i;
            }
        }
    });
}
