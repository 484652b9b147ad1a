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
    try {
        const TEXEVersionData version = GetEXEVersionData(exe);
        AppCompany = version.CompanyName;
        AppProduct = version.ProductName;
    } catch (const std::exception &) {
        AppCompany = QStringLiteral("TARNELO");
        AppProduct = QStringLiteral("Peelmark");
    }
    try {
        AppVersion = ReadAppVersion(exe);
    } catch (const std::exception &) {
        AppVersion = QStringLiteral("2.4");
    }
    AppTitle = AppCompany + QStringLiteral(" - ") + AppProduct;
}

} // namespace peelmark
