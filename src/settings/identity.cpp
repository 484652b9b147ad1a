#include "settings/identity.h"

#include "settings/versioninfo.h"

#include <QCoreApplication>

#include <exception>

namespace peelmark {

QString AppCompany;
QString AppProduct;
QString AppTitle;
QString AppVersion;
QString DataFolder;

void SetAppIdentity()
{
    const QString exe = QCoreApplication::applicationFilePath();
    // One reading of the record gives both; a file without one gets the
    // program's own names.
    try {
        EXEVersionInfo info = ReadEXEVersionInfo(exe);
        AppCompany = std::move(info.data.CompanyName);
        AppProduct = std::move(info.data.ProductName);
        AppVersion = std::move(info.version);
    } catch (const std::exception &) {
        AppCompany = QStringLiteral("TARNELO");
        AppProduct = QStringLiteral("Peelmark");
        AppVersion = QStringLiteral("2.4");
    }
    AppTitle = AppCompany + QStringLiteral(" - ") + AppProduct;
}

} // namespace peelmark
