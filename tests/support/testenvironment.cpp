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
    // Whatever the program would ask of its web service stays on this
    // machine: a closed local port, reached without any proxy.
    qputenv("PEELMARK_SERVICE_HOST", "127.0.0.1:9");
    for (const char *proxy : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(proxy);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString TestHome()
{
    return home()->path();
}

} // namespace peelmark::test
