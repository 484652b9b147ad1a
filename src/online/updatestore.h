#pragma once

#include <QByteArray>
#include <QString>

namespace peelmark {

// The update check's per-user state: section "Settings" of the program's
// native settings (organisation "TARNELO", application "Peelmark"; the
// registry on Windows, ~/.config/TARNELO/Peelmark.conf here). Whole numbers
// are kept as decimal text. Every call opens the settings afresh in the
// calling thread, so the check thread and later the main thread can use one
// store one after the other; each write reaches the file before it returns.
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

    // False when the value could not be written.
    bool writeString(const QString &key, const QString &value);
    bool writeInteger(const QString &key, int value);

    // The bytes of the store's file as they are now, empty when it cannot be
    // read. A store that failed to open opens from Qt's cache without an
    // error as long as its file is unchanged, so a caller that waits for the
    // file to be mended compares these instead.
    static QByteArray fileContents(const QString &fileName = {});

private:
    QString m_fileName;
};

} // namespace peelmark
