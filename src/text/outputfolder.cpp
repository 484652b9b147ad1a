#include "text/outputfolder.h"

#include <QDir>
#include <QFile>

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace peelmark {

void CreateOutputFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        throw std::runtime_error("No output directory is given.");
    // std::filesystem rather than QDir::mkpath: it says why a folder could
    // not be made, which the user needs to put it right.
    std::error_code error;
    const std::filesystem::path path(QFile::encodeName(QDir::cleanPath(folder)).toStdString());
    if (std::filesystem::is_directory(path, error))
        return;
    std::filesystem::create_directories(path, error);
    if (!error && !std::filesystem::is_directory(path, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error)
        throw std::runtime_error("Cannot create the output directory \""
                                 + QDir::toNativeSeparators(folder).toStdString() + "\": " + error.message() + ".");
}

} // namespace peelmark
