#pragma once

#include <QString>

namespace peelmark {

// True when "chk.tmp" could be created exclusively in the folder (it is removed
// at once). A leftover "chk.tmp" makes the folder count as not writable.
bool IsFolderWritable(const QString &folder);

// The user's configuration folder (~/.config here) without a trailing '/', or
// an empty text when the user has none (no HOME and no home directory in the
// password database).
QString UserConfigFolder();

// The file that an installation (the package, `make install`) puts beside the
// program; a copy run from its build or unpacked folder has none.
inline constexpr char kInstalledMarker[] = "installed";

// The executable's folder when writable and not an installation's (no
// kInstalledMarker in it), else <config>/<company>/<product>/ (created when
// missing). Ends with '/'; empty when neither exists, so that
// nothing is ever written at the root of the file system.
QString DecideDataFolder(const QString &exeFolder, const QString &company, const QString &product);

// Sets DataFolder from the running executable's folder, AppCompany and AppProduct.
void DecideDataFolder();

} // namespace peelmark
