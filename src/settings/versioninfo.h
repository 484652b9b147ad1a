#pragma once

#include <QString>

namespace peelmark {

// The predefined strings of an executable's version record; a field is empty
// when the record lacks it.
struct TEXEVersionData {
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString LegalTrademarks;
    QString OriginalFileName;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    QString PrivateBuild;
    QString SpecialBuild;
};

// Reads the version record embedded in the named executable. Throws
// std::runtime_error when the file cannot be read or carries no record.
TEXEVersionData GetEXEVersionData(const QString &fileName);

// "major.minor" of the named executable's fixed file version ("2.4").
QString ReadAppVersion(const QString &fileName);

// Both of the above from one reading of the file, for the program's start.
struct EXEVersionInfo {
    TEXEVersionData data;
    QString version; // as ReadAppVersion gives it
};
EXEVersionInfo ReadEXEVersionInfo(const QString &fileName);

} // namespace peelmark
