#pragma once

#include <QString>
#include <QStringView>

namespace peelmark {

// Writes a text as UTF-8 without a mark (the bytes SaveTextToFile writes) to
// a new file beside `fileName` and renames it over `fileName`, so that a
// failed write leaves no half file. Unlike SaveTextToFile it does not wait
// for the disk before the rename: a folder of thousands of pages would spend
// most of its time waiting. The place must hold nothing or a plain file of
// the run's own. Throws std::runtime_error with the system's reason.
void WriteOutputFile(const QString &fileName, QStringView text);

} // namespace peelmark
