#pragma once

#include <QByteArray>
#include <QString>

namespace peelmark {

// A folder held open by its descriptor. Names below it are looked up in the
// folder that was opened, so a folder renamed or swapped for a link after the
// open never sends a file anywhere else. Unix only.
class PinnedFolder
{
public:
    PinnedFolder() = default;
    PinnedFolder(PinnedFolder &&other) noexcept;
    PinnedFolder &operator=(PinnedFolder &&other) noexcept;
    PinnedFolder(const PinnedFolder &) = delete;
    PinnedFolder &operator=(const PinnedFolder &) = delete;
    ~PinnedFolder();

    // Opens the folder `path` names, creating it and its missing parents when
    // `create` is set. A link at `path` is followed: the caller named it.
    // Throws std::runtime_error naming the folder with the system's reason.
    static PinnedFolder open(const QString &path, bool create);

    // Opens the folder `path` names, following a link there; on failure
    // returns a folder that is not open, with errno set.
    static PinnedFolder tryOpen(const QString &path);

    // The folder `name` (one file name, no '/') inside this one, created
    // when missing. A link or anything but a folder at that name is refused,
    // never followed. Throws std::runtime_error naming the folder.
    PinnedFolder child(const QByteArray &name) const;

    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }
    // The path the folder was reached by, for messages.
    QString path() const { return m_path; }

private:
    PinnedFolder(int fd, QString path);

    int m_fd = -1;
    QString m_path;
};

// A file being written in a folder before it has its name. It is created
// without a name where the file system can do that (O_TMPFILE), so a process
// killed while writing leaves nothing behind; elsewhere under a temporary
// name ".peelmark-<pid>-<random>.tmp" that a later writer in the same folder
// removes once its process has ended. The file is created with the
// permissions the user's umask gives. Every error is thrown as
// std::runtime_error "<action> "<shownName>": <reason>".
class NewFile
{
public:
    // `folder` is a descriptor of the folder (AT_FDCWD: the current folder);
    // it must stay open while this object lives.
    NewFile(int folder, const QString &shownName, const QString &action = QStringLiteral("Cannot save file"));
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    // Removes the file when it was never given its name.
    ~NewFile();

    // Where the contents go.
    int descriptor() const { return m_fd; }

    // Writes all `size` bytes at the current offset; a short write is
    // continued, a failure thrown.
    void write(const char *data, qint64 size);

    // Waits until the contents are on the disk, so a crash after the naming
    // cannot leave an empty file under the name.
    void sync();

    // Gives the file the name `name` in the folder, replacing any entry of
    // that name (a file, a link: the entry, never what a link leads to).
    void replace(const QByteArray &name);

    // Gives the file the name `name` only when nothing (not even a broken
    // link) has that name; returns false and keeps the file when one has.
    bool placeIfFree(const QByteArray &name);

    // Forces the named temporary file even where the file system could
    // create one without a name, as on file systems that cannot. For tests.
    static void setUnnamedFilesAllowed(bool allowed);

private:
    [[noreturn]] void fail(int error) const;
    void closeFile();
    QByteArray linkTemporarily();

    int m_folder;
    QString m_shownName;
    QString m_action;
    int m_fd = -1;
    QByteArray m_temporary; // the name while it has one, else empty
    bool m_placed = false;
};

} // namespace peelmark
