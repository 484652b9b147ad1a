#include "online/osdescription.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace peelmark {

QString FormatOperatingSystem(const QString &productName, const QString &kernelVersion,
                              const QString &cpuArchitecture)
{
    // "6.1.0-18-amd64": the leading digits of the first three dot-separated
    // parts are major, minor and build.
    int numbers[3] = {0, 0, 0};
    const QStringList parts = kernelVersion.split(QLatin1Char('.'));
    static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        const QRegularExpressionMatch match = leadingDigits.match(parts.at(i));
        if (match.hasMatch())
            numbers[i] = match.captured().toInt();
    }
    // The architecture of the operating system, not of this process.
    const bool is64Bit = cpuArchitecture.contains(QLatin1String("64"));
    // A Windows service pack would add " Service Pack <n>" after the name;
    // no other system has one.
    // One pass over the pattern, so a "%" in the product name stays as it is.
    return QStringLiteral("%1 (Version %2.%3, Build %4, %5)")
        .arg(productName, QString::number(numbers[0]), QString::number(numbers[1]),
             QString::number(numbers[2]),
             is64Bit ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition"));
}

QString OperatingSystemDescription()
{
    return FormatOperatingSystem(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(),
                                 QSysInfo::currentCpuArchitecture());
}

} // namespace peelmark
