#pragma once

#include <QString>

namespace peelmark {

// Makes sure the folder exists, creating it and its missing parents. Throws
// std::runtime_error naming the folder and the system's reason when the text
// is empty or the folder cannot be created (a file in the way, no permission).
void CreateOutputFolder(const QString &folder);

} // namespace peelmark
