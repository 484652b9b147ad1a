#pragma once

#include <QByteArray>
#include <QString>

namespace peelmark {

// The update check's per-user state: section "Settings" of the program's
// native settings file (organisation "TARNELO", application "Peelmark":
// ~/.config/TARNELO/Peelmark.conf), in QSettings' format. Whole numbers are
// kept as decimal text. Every call reads the file afresh, so the check and
// later the "Update Notifications" item can use one store one after the
// other; each write reaches the file before it returns. The file is read
// once per call and its INI text read or changed in memory: nothing is
// written beside it but its lock. It is read and written only as a regular
// file: a link is followed to the regular file it leads to, which is
// replaced atomically; a device, a FIFO, a folder or a link to one is an
// error naming the file, and so is a file larger than 1 MiB.
class UpdateStateStore
{
public:
    // The user's store, or the settings file `fileName` when it is given
    // (tests). Throws std::runtime_error when the store cannot be read.
    explicit UpdateStateStore(const QString &fileName = {});

    // The stored text, or `defaultValue` when the key is missing.
    QString readString(const QString &key, const QString &defaultValue = {}) const;
    // The stored whole number, or `defaultValue` when the key is missing or
    // does not hold one.
    int readInteger(const QString &key, int defaultValue) const;

    // False when the value could not be written; lastError() says why. A
    // write waits up to 5 seconds for another copy of the program to finish
    // its own.
    bool writeString(const QString &key, const QString &value);
    bool writeInteger(const QString &key, int value);
    // The same, trying the store's lock once and never waiting, for the
    // window's thread: false, with lastError() saying so, while another copy
    // of the program holds it.
    bool tryWriteInteger(const QString &key, int value);

    // Why the last write failed, naming the file; empty after one that did not.
    QString lastError() const { return m_lastError; }

    // The bytes of the store's file as they are now, empty when it cannot be
    // read: a caller that waits for the file to be mended compares these
    // rather than opening the store again and again.
    static QByteArray fileContents(const QString &fileName = {});

private:
    bool write(const QString &key, const QString &value, int lockWaitMs);

    QString m_fileName;
    QString m_lastError;
};

} // namespace peelmark
