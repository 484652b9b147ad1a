#include "support/testenvironment.h"

#include <QDir>
#include <QTemporaryDir>

namespace peelmark::test {

namespace {
QTemporaryDir *home()
{
    static QTemporaryDir dir;
    return &dir;
}
} // namespace

void PrepareTestEnvironment()
{
    const QString root = home()->path();
    QDir(root).mkpath(QStringLiteral(".config"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", root.toUtf8());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString TestHome()
{
    return home()->path();
}

} // namespace peelmark::test
