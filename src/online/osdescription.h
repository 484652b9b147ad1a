#pragma once

#include <QString>

namespace peelmark {

// The operating system as the update check reports it, in the form
// "<product name> (Version <major>.<minor>, Build <build>, 64-bit Edition)",
// with the kernel's version numbers and "32-bit Edition" on a 32-bit system.
QString OperatingSystemDescription();

// The same text from its parts: `kernelVersion` such as "6.1.0-18-amd64"
// (missing or non-numeric parts count as 0), `cpuArchitecture` as
// QSysInfo::currentCpuArchitecture() names it.
QString FormatOperatingSystem(const QString &productName, const QString &kernelVersion,
                              const QString &cpuArchitecture);

} // namespace peelmark
