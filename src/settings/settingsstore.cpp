#include "settings/settingsstore.h"

#include "platform/storefile.h"
#include "text/whitespace.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QStringDecoder>

#include <optional>
#include <stdexcept>
#include <utility>

namespace peelmark {

// The reader follows the usual INI conventions: each line is trimmed of blanks
// and control characters; blank lines and lines starting with ';' are skipped;
// "[name]" starts a section; "key=value" splits at the first '=' and both parts
// are trimmed. Lines before the first section and lines without '=' carry
// nothing the program reads, so they are dropped (and not written back). A key
// or section that appears twice keeps its first occurrence. Names keep the case
// in which they first entered the store; values are stored exactly.
struct SettingsStore::Private {
    struct Entry {
        QString key;
        QString value;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> index; // folded key -> position in entries
    };

    QString fileName;
    QList<Section> sections;
    QHash<QString, qsizetype> sectionIndex; // folded name -> position in sections
    // The (section, key) pairs written since the last flush, in order: a flush
    // puts only these onto the file as it is on disk then.
    QList<std::pair<QString, QString>> changed;

    // Names match without regard to case: both sides are case-folded, as
    // QString::compare(..., Qt::CaseInsensitive) does. The indexes keep a file
    // of many keys from being parsed in quadratic time.
    static QString folded(QStringView name) { return name.toString().toCaseFolded(); }

    Section *findSection(QStringView name)
    {
        const auto it = sectionIndex.constFind(folded(name));
        return it == sectionIndex.cend() ? nullptr : &sections[*it];
    }

    const Section *findSection(QStringView name) const
    {
        return const_cast<Private *>(this)->findSection(name);
    }

    Section &addSection(const QString &name)
    {
        sectionIndex.insert(folded(name), sections.size());
        sections.append(Section{name, {}, {}});
        return sections.last();
    }

    static Entry *findEntry(Section &section, QStringView key)
    {
        const auto it = section.index.constFind(folded(key));
        return it == section.index.cend() ? nullptr : &section.entries[*it];
    }

    static void addEntry(Section &section, const QString &key, const QString &value)
    {
        section.index.insert(folded(key), section.entries.size());
        section.entries.append(Entry{key, value});
    }

    void setValue(const QString &section, const QString &key, const QString &value)
    {
        Section *s = findSection(section);
        if (!s)
            s = &addSection(section);
        if (Entry *entry = findEntry(*s, key))
            entry->value = value;
        else
            addEntry(*s, key, value);
    }

    void load();
    void parse(const QString &text);
    QByteArray serialize() const;
};

namespace {

// How long a flush waits for another copy of the program to finish its own.
constexpr int kLockWaitMs = 5000;

[[noreturn]] void throwError(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

void SettingsStore::Private::load()
{
    // A FIFO or a device would block start-up or never end: only a regular
    // file (or one a link leads to) is read.
    const std::optional<QByteArray> read =
        StoreFile(fileName, QStringLiteral("Cannot read the settings file")).read();
    if (!read)
        return;
    const QByteArray &bytes = *read;

    // Strict: a stray byte or a sequence cut off at the end is an error. The
    // decoder drops a leading byte-order mark.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw SettingsFileNotUtf8(
            QStringLiteral("The settings file \"%1\" is not valid UTF-8.").arg(fileName).toStdString());
    parse(text);
}

void SettingsStore::Private::parse(const QString &text)
{
    Section *current = nullptr;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        const QStringView line = TrimControls(QStringView(text).sliced(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == u'\r')
            ++pos;
        if (pos < text.size() && text[pos] == u'\n')
            ++pos;

        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = TrimControls(line.sliced(1, line.size() - 2)).toString();
            current = findSection(name);
            if (!current)
                current = &addSection(name);
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals <= 0)
            continue;
        const QStringView key = TrimControls(line.first(equals));
        if (!findEntry(*current, key))
            addEntry(*current, key.toString(), TrimControls(line.sliced(equals + 1)).toString());
    }
}

QByteArray SettingsStore::Private::serialize() const
{
    QString text;
    for (const Section &section : sections) {
        text += u'[' + section.name + QStringLiteral("]\r\n");
        for (const Entry &entry : section.entries)
            text += entry.key + u'=' + entry.value + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

SettingsStore::SettingsStore(const QString &fileName) : d(std::make_unique<Private>())
{
    d->fileName = fileName;
    d->load();
}

SettingsStore::SettingsStore(const QString &fileName, StartEmpty) : d(std::make_unique<Private>())
{
    d->fileName = fileName;
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    Private::Section *s = d->findSection(section);
    if (!s)
        return defaultValue;
    const Private::Entry *entry = Private::findEntry(*s, key);
    return entry ? entry->value : defaultValue;
}

void SettingsStore::writeString(const QString &section, const QString &key, const QString &value)
{
    d->setValue(section, key, value);
    const std::pair<QString, QString> name{Private::folded(section), Private::folded(key)};
    if (!d->changed.contains(name))
        d->changed.append(name);
}

void SettingsStore::flush()
{
    write(true, nullptr);
}

bool SettingsStore::tryFlush(QString *lockHeldError)
{
    return write(false, lockHeldError);
}

bool SettingsStore::write(bool waitForLock, QString *lockHeldError)
{
    if (d->fileName.isEmpty())
        throwError(QStringLiteral("Cannot write the settings file: there is no folder for it "
                                  "(the program's folder is not writable and the user has no home folder)."));
    // Only a regular file, or the regular file a link leads to, is written;
    // anything else is refused before a byte is written.
    StoreFile file(d->fileName, QStringLiteral("Cannot write the settings file"));

    // Another copy of the program may have changed other keys since this one
    // read the file: under a lock that both take, the file is read again and
    // only the keys changed here are put onto it, so neither loses the
    // other's choices. A file that is not UTF-8 any more is replaced by this
    // copy's view, as at start-up; one that cannot be read (too large, no
    // permission) fails the flush and stays as it is.
    if (waitForLock) {
        file.lock(false, kLockWaitMs);
    } else if (!file.tryLock(false)) {
        if (lockHeldError)
            *lockHeldError = file.heldMessage();
        return false;
    }
    Private merged;
    merged.fileName = d->fileName;
    try {
        merged.load();
        for (const auto &[section, key] : std::as_const(d->changed)) {
            Private::Section *ownSection = d->findSection(section);
            const Private::Entry *own = ownSection ? Private::findEntry(*ownSection, key) : nullptr;
            if (own)
                merged.setValue(ownSection->name, own->key, own->value);
        }
    } catch (const SettingsFileNotUtf8 &) {
        merged.sections = d->sections;
        merged.sectionIndex = d->sectionIndex;
    }

    // The new file is written beside the old one and renamed over it only
    // when everything was written, so a failed write keeps the old file.
    file.replace(merged.serialize());
    d->sections = std::move(merged.sections);
    d->sectionIndex = std::move(merged.sectionIndex);
    d->changed.clear();
    return true;
}

QString SettingsStore::fileName() const
{
    return d->fileName;
}

std::unique_ptr<SettingsStore> OpenSettingsStore(const QString &fileName)
{
    if (fileName.isEmpty())
        return std::make_unique<SettingsStore>(fileName, SettingsStore::StartEmpty{});
    // Something that is not a file (a folder, a FIFO, a device) is neither
    // read nor removed: the program starts with the defaults and the first
    // change of a setting reports the problem.
    // A link is followed, but one that leads to nothing is left alone as well.
    const QFileInfo info(fileName);
    if (info.isSymLink() ? !info.isFile() : info.exists() && !info.isFile())
        return std::make_unique<SettingsStore>(fileName, SettingsStore::StartEmpty{});
    // A file whose bytes were read and are not UTF-8 is removed; any other
    // failure to read it (permissions, no descriptor left) is reported and
    // the file kept: it holds the user's settings.
    try {
        return std::make_unique<SettingsStore>(fileName);
    } catch (const SettingsFileNotUtf8 &) {
    }
    QFile::remove(fileName);
    try {
        return std::make_unique<SettingsStore>(fileName);
    } catch (const std::runtime_error &) {
    }
    // Neither readable nor removable: start with the defaults; the first flush
    // reports the problem to the user.
    return std::make_unique<SettingsStore>(fileName, SettingsStore::StartEmpty{});
}

} // namespace peelmark
