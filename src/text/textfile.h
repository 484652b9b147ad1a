#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace peelmark {

class PinnedFolder;

// What a load accepts as its file.
enum class InputKinds {
    Any,         // a regular file, a pipe, a FIFO, a device
    RegularOnly, // only a regular file; anything else is refused without waiting on it
};

// The encoding used when a file has no byte-order mark.
enum class DefaultEncoding {
    Utf8, // strict: any invalid sequence fails the read
    Ansi, // Windows-1252; every byte decodes
};

// Thrown when bytes are not valid in the encoding they are read in.
class TextDecodeError : public std::runtime_error
{
public:
    explicit TextDecodeError(const QString &message);
};

// The most bytes a loaded file may hold: 2 GiB, or an eighth of the machine's
// memory when that is less. A document takes several times its size in memory
// while it is converted.
qint64 InputSizeLimit();

// Every byte of the file, read once, whatever it is: a regular file, a pipe, a
// FIFO, a device. A regular file larger than `limit` is refused before it is
// read, a stream as soon as it passes the limit. Throws std::runtime_error
// when the file cannot be opened or read, or is too large, and with
// InputKinds::RegularOnly when it is anything but a regular file: the file is
// opened without blocking, so a FIFO nobody writes to never holds the caller.
QByteArray ReadFileBytes(const QString &fileName, qint64 limit = InputSizeLimit(),
                         InputKinds kinds = InputKinds::Any);

// Decodes a file's bytes into a document's text: its lines, each followed by
// CR LF (see Document). A UTF-8, UTF-16 LE or UTF-16 BE mark selects that
// encoding (and is skipped); otherwise `encoding` is used. Lines end at CR LF,
// CR or LF; a final break adds no empty line. Throws TextDecodeError, naming
// `fileName`, when the bytes are not valid in the encoding.
QString DecodeText(const QByteArray &bytes, DefaultEncoding encoding, const QString &fileName);

// Reads a text file into lines: ReadFileBytes, then DecodeText.
void LoadLinesFromFile(const QString &fileName, DefaultEncoding encoding, QStringList &lines,
                       qint64 limit = InputSizeLimit());

// Loads a document's text the way the program opens files: the mark's
// encoding or strict UTF-8, and when that fails Windows-1252, decoded from one
// read of the bytes. Only errors of opening, reading and of a mark's encoding
// are thrown.
QString LoadTextFile(const QString &fileName, InputKinds kinds = InputKinds::Any);

// Writes all `size` bytes to `device`. A write that stops short (a disk
// filling up, a file size limit) is continued, so that a failure leaves the
// system's reason in device.errorString(). Returns false on failure.
bool WriteAllBytes(QIODevice &device, const char *data, qint64 size);

// Writes a text as UTF-8 without a mark (a document's text: CR LF after
// every line).
// A new file, or a regular file with a single link in a folder we may write,
// is replaced atomically: written beside the target and renamed over it, so a
// failed save leaves the old file intact (a link the user names is followed
// to its file). Any other target (a device, a FIFO, a file with other hard
// links, a file in a read-only folder, a redirection such as /dev/stdout) is
// written in place, keeping what it is; a regular file written in place gets
// its space reserved before anything is overwritten, so a full disk leaves
// its old text whole. The names of
// the program's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N,
// /proc/self/fd/N) are written through that descriptor at its current offset,
// never reopened, so a redirection around the program keeps every byte in
// order and sockets and pipes work. Throws std::runtime_error with the
// system's reason on failure.
void SaveTextToFile(const QString &fileName, QStringView text);

// Replaces the call that waits until a file written in place is on the disk
// (fsync), so that a test can make it fail; null restores it.
void SetInPlaceSyncForTests(int (*sync)(int fd));
// Replaces the positioned write of an in-place save (pwrite), and with
// `reserve` false skips reserving room first, as on a file system without
// fallocate, so that a test can make them fail; null and true restore them.
using PositionedWrite = qint64 (*)(int fd, const char *data, qint64 size, qint64 offset);
void SetInPlaceWritesForTests(PositionedWrite write, bool reserve);

// Throws std::runtime_error when `output` names the regular file `input`
// names (the same file, also through links or other hard links), so that a
// conversion never writes its result over its own source.
void RefuseOutputIsInput(const QString &input, const QString &output);

// Writes a text as UTF-8 without a mark (the bytes SaveTextToFile writes)
// into a new file in `folder` and renames it to `name` there, so that a
// failed write leaves no half file and a link at that name is replaced, never
// written through. Unlike SaveTextToFile it does not wait for the disk before
// the rename: a folder of thousands of pages would spend most of its time
// waiting. Throws std::runtime_error with the system's reason on failure.
void ReplaceTextFile(const PinnedFolder &folder, const QByteArray &name, QStringView text);

// Writes a text as UTF-8 without a mark into a file of `folder` that did not
// exist: the text is written once, and the file then takes the first name
// from `nextName` that is still free at that very moment, never replacing
// anything (a file, a link, a folder) that has appeared meanwhile and never
// writing through a link. `nextName` gives paths in that folder and is called
// again for every name that turns out to be taken. Returns the path written.
// Throws std::runtime_error with the system's reason on failure; nothing is
// left behind.
QString SaveTextToNewFile(const PinnedFolder &folder, QStringView text, const std::function<QString()> &nextName);

} // namespace peelmark
