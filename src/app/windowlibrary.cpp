/*
 * Turns a library file into a callable entry point through a chain of checks, each ending in
 * Refuse on failure: file image, loading, version, entry symbol.
 */
#include "app/windowlibrary.h"

#include "platform/elfimage.h"

#include <QLibrary>
#include <QString>

#include <stdexcept>

namespace peelmark {

namespace {

[[noreturn]] void Refuse(const QString &path, const QString &reason)
{
    // toStdString gives UTF-8, which is how main.cpp decodes what().
    throw std::runtime_error(QString(path + QStringLiteral(": ") + reason).toStdString());
}

} // namespace

WindowEntry LoadWindowLibrary(const QString &path, const QString &version)
{
    try {
        CheckElfImage(path);
    } catch (const std::runtime_error &error) {
        Refuse(path, QString::fromLocal8Bit(error.what()));
    }

    // QLibrary's destructor does not unload the library, so the returned pointer stays valid after
    // this local object is gone.
    QLibrary library(path);
    if (!library.load())
        Refuse(path, library.errorString());
    using VersionEntry = const char *(*)();
    const auto libraryVersion = reinterpret_cast<VersionEntry>(library.resolve("peelmark_window_version"));
    if (!libraryVersion)
        Refuse(path, QStringLiteral("no version; it comes from another build than this program's %1").arg(version));
    const QString found = QString::fromUtf8(libraryVersion());
    if (found != version)
        Refuse(path, QStringLiteral("version %1, but the program is version %2").arg(found, version));
    const auto entry = reinterpret_cast<WindowEntry>(library.resolve("peelmark_window_main"));
    if (!entry)
        Refuse(path, library.errorString());
    return entry;
}

} // namespace peelmark
