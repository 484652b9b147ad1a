/*
 * Gives Qt's writable location with native separators; the folder may not exist.
 */
#include "platform/specialfolder.h"

#include <QDir>

namespace peelmark {

QString GetSpecialFolder(QStandardPaths::StandardLocation folder)
{
    return QDir::toNativeSeparators(QStandardPaths::writableLocation(folder));
}

} // namespace peelmark
