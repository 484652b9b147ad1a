#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace peelmark {

// The bytes of a file in QSettings' INI format, read and changed in memory:
// keys escaped as QSettings escapes them ('/' as '\', other characters
// outside [A-Za-z0-9_.-] as %XX or %UXXXX), values as it writes a text
// (quoted when they hold ';', ',' or '=' or begin or end with a blank, C
// escapes, a leading '@' doubled, UTF-8 otherwise). Only plain texts are
// written; a value QSettings stored as another type reads as it converts to
// a text. Sections and keys match exactly, as QSettings matches them.

// False when QSettings would find the text malformed: a section's "[" has no
// "]" on its line. (Lines without "=" it skips, and so does this reader.)
bool IsWellFormedQSettingsText(const QByteArray &ini);

// The text stored under `key` in `section`, or std::nullopt when it is
// missing. A key given twice reads as its last line.
std::optional<QString> QSettingsValue(const QByteArray &ini, const QString &section, const QString &key);

// `ini` with `key` in `section` set to `value`. Every other line is kept as
// it is; a new key goes where QSettings would sort it in its section, and a
// new section at the end, so a file QSettings wrote stays as it would
// write it.
QByteArray WithQSettingsValue(const QByteArray &ini, const QString &section, const QString &key,
                              const QString &value);

} // namespace peelmark
