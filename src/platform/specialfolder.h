#pragma once

#include <QStandardPaths>
#include <QString>

namespace peelmark {

// The file-system path of one of the user's known folders (the desktop,
// documents, ...), or the empty text when the system names none.
QString GetSpecialFolder(QStandardPaths::StandardLocation folder);

} // namespace peelmark
