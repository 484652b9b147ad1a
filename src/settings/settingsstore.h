#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace peelmark {

// An INI file held wholly in memory. Sections and keys match without regard to
// case; values are kept exactly. Read as UTF-8 with or without a mark, written
// whole as UTF-8 with a mark and CR LF line ends.
class SettingsStore
{
public:
    // Throws std::runtime_error when the file exists but cannot be read or decoded.
    explicit SettingsStore(const QString &fileName);

    // A store that starts empty without touching the file; flush() still
    // writes to fileName. Used when the file can be neither read nor deleted.
    struct StartEmpty {};
    SettingsStore(const QString &fileName, StartEmpty);
    ~SettingsStore();

    QString readString(const QString &section, const QString &key, const QString &defaultValue) const;
    void writeString(const QString &section, const QString &key, const QString &value);

    // Writes the keys written since the last flush onto the file as it is on
    // disk now (another copy of the program may have changed other keys), under
    // a lock file beside it ("settings.ini.lock") that serialises copies, and
    // replaces the file atomically (a new file renamed over it). A link is
    // followed to the regular file it leads to, which is replaced; anything
    // else there is refused and nothing is written. The store then holds what
    // the file holds. Throws std::runtime_error naming the file on failure,
    // with the system's reason when the folder cannot be written. A lock
    // that another program holds is waited for up to 5 seconds, then
    // reported as "held by another program".
    void flush();

    // The same, never waiting, for a thread that must not sleep (the
    // window's): the lock is tried once. When another program holds it,
    // nothing is written, the changes stay for the next flush, the error
    // flush() would report goes to `lockHeldError` (when given) and the
    // result is false. True when the file was written. Every other failure
    // throws as flush() does.
    bool tryFlush(QString *lockHeldError = nullptr);

    QString fileName() const;

private:
    bool write(bool waitForLock, QString *lockHeldError);

    struct Private;
    std::unique_ptr<Private> d;
};

// Opens the store on the file; an unreadable or undecodable file is deleted
// and the store starts empty. Something that is not a regular file is left
// alone and the store starts empty; so does an empty name (no data folder).
// In both cases flush() reports the problem.
std::unique_ptr<SettingsStore> OpenSettingsStore(const QString &fileName);

// Thrown when a settings file's bytes were read and are not UTF-8: the one
// failure for which OpenSettingsStore removes the file.
class SettingsFileNotUtf8 : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace peelmark
