#pragma once

#include <QString>

namespace peelmark {

// True when "chk.tmp" could be created exclusively in the folder (it is removed
// at once). A leftover "chk.tmp" makes the folder count as not writable.
bool IsFolderWritable(const QString &folder);

// The executable's folder when writable, else <config>/<company>/<product>/
// (created when missing). Always ends with '/'.
QString DecideDataFolder(const QString &exeFolder, const QString &company, const QString &product);

// Sets DataFolder from the running executable's folder, AppCompany and AppProduct.
void DecideDataFolder();

} // namespace peelmark
