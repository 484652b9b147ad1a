#include "strip/helperlaunch.h"

#include "render/helperenvironment.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

namespace peelmark {

namespace {

// New user (where the caller is not root), PID, network, IPC, UTS and
// cgroup namespaces; a new session, so the helper cannot reach the
// terminal; no capability; the whole tree killed when the program ends.
// The machine's files read-only, a fresh /dev and /proc, and an empty
// private /tmp where the helper makes its folder; the helper's own folder
// stays in view wherever it is, /tmp included.
QStringList NamespaceArguments(const QString &helperFolder)
{
    return {QStringLiteral("--unshare-all"),
            QStringLiteral("--die-with-parent"),
            QStringLiteral("--new-session"),
            QStringLiteral("--cap-drop"), QStringLiteral("ALL"),
            QStringLiteral("--ro-bind"), QStringLiteral("/"), QStringLiteral("/"),
            QStringLiteral("--dev"), QStringLiteral("/dev"),
            QStringLiteral("--proc"), QStringLiteral("/proc"),
            QStringLiteral("--tmpfs"), QStringLiteral("/tmp"),
            QStringLiteral("--ro-bind"), helperFolder, helperFolder,
            QStringLiteral("--setenv"), QStringLiteral("TMPDIR"), QStringLiteral("/tmp"),
            QStringLiteral("--setenv"), render::kInNamespacesVariable, QStringLiteral("1"),
            QStringLiteral("--")};
}

struct Probe {
    QString launcher;
    QString missing;
};

Probe ProbeNamespaces()
{
    Probe probe;
    probe.launcher = QStandardPaths::findExecutable(QStringLiteral("bwrap"));
    if (probe.launcher.isEmpty()) {
        probe.missing = QStringLiteral("bubblewrap (bwrap) is not installed");
        return probe;
    }
    QProcess trial;
    trial.setProcessEnvironment(QProcessEnvironment());
    trial.start(probe.launcher, NamespaceArguments(QStringLiteral("/bin")) << QStringLiteral("/bin/true"));
    if (!trial.waitForFinished(5000) || trial.exitStatus() != QProcess::NormalExit || trial.exitCode() != 0) {
        trial.kill();
        trial.waitForFinished(1000);
        const QString said = QString::fromLocal8Bit(trial.readAllStandardError()).trimmed();
        probe.missing = QStringLiteral("the system gives no namespaces")
                        + (said.isEmpty() ? QString() : QStringLiteral(" (") + said.left(200) + u')');
        probe.launcher.clear();
    }
    return probe;
}

} // namespace

HelperLaunch LaunchHelper(const QString &helper)
{
    static std::once_flag once;
    static Probe probe;
    std::call_once(once, [] { probe = ProbeNamespaces(); });

    HelperLaunch launch;
    if (probe.launcher.isEmpty()) {
        launch.program = helper;
        launch.missing = probe.missing;
        return launch;
    }
    launch.program = probe.launcher;
    launch.arguments = NamespaceArguments(QFileInfo(helper).absolutePath()) << helper;
    launch.inNamespaces = true;
    return launch;
}

} // namespace peelmark
