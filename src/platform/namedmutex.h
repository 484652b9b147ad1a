#pragma once

#include <QString>

namespace peelmark {

// Holds a named mutex for the life of the process. Nothing checks whether
// another process holds it too; several copies of the program may run.
void CreateNamedMutex(const QString &name);

} // namespace peelmark
