#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace peelmark {

// A small file that the program keeps for itself (settings.ini,
// Peelmark.conf), read and written only as a regular file. A link at its
// name is followed to the regular file it leads to, and that file is the one
// read and replaced (the link stays); a device, a FIFO, a folder, a link to
// any of them or a link that leads nowhere is refused before anything is
// opened for writing. Unix only.
//
// Every error is thrown as std::runtime_error "<action> "<path>": <reason>",
// `action` being the caller's words ("Cannot write the settings file").
class StoreFile
{
public:
    // Finds the file `path` stands for (no file is opened). Throws when
    // something other than a regular file, or a link to one, is there.
    StoreFile(const QString &path, const QString &action);
    StoreFile(const StoreFile &) = delete;
    StoreFile &operator=(const StoreFile &) = delete;
    // Releases the lock.
    ~StoreFile();

    // The file read and replaced: the path, or where its link leads.
    QString target() const { return m_target; }

    // The file's bytes, or std::nullopt when there is no file. Neither a FIFO
    // nor a device is ever opened: the open does not wait, and the kind of
    // the opened file is checked. A file larger than kMaxBytes is refused
    // without being read.
    std::optional<QByteArray> read() const;
    static constexpr qint64 kMaxBytes = 1 << 20;

    // Takes the lock file "<target>.lock" beside the target, created when
    // missing (so is the folder, when `createFolder` is set) and removed when
    // this object goes. A lock held by another program is waited for up to
    // `waitMs` milliseconds, then fails with heldMessage(); a lock file that
    // cannot be created fails at once with the system's reason.
    void lock(bool createFolder, int waitMs);

    // The same, trying once and never waiting: false when another program
    // holds the lock (nothing is held then), true when it is taken. Every
    // other failure throws as lock() does. For a thread that must not sleep.
    bool tryLock(bool createFolder);

    // The error lock() throws when the lock stays held by another program.
    QString heldMessage() const;

    // Replaces the target with a file holding `bytes`, atomically: the new
    // file is written and synced in the target's folder, then renamed over
    // it, keeping the old file's permissions. Needs the lock.
    void replace(const QByteArray &bytes);

private:
    [[noreturn]] void fail(const QString &reason) const;
    [[noreturn]] void failTooLarge() const;
    QString message(const QString &reason) const;
    QString lockName() const;
    bool takeLock(bool createFolder, int waitMs);
    void unlock();

    QString m_path;
    QString m_action;
    QString m_target;
    QByteArray m_name; // the target's name in its folder
    int m_folder = -1;
    int m_lock = -1;
};

// Called with the lock file's path after the name was looked at and before
// it is opened, so that a test can put a link at the name in between; null
// removes it.
void SetBeforeLockOpenForTests(void (*hook)(const QString &lockFile));

} // namespace peelmark
