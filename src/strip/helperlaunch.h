#pragma once

#include <QString>
#include <QStringList>

namespace peelmark {

// How the rendering helper is started: in namespaces of its own where the
// kernel gives them, through bubblewrap (the launcher desktop sandboxes
// use), so that it sees no other process, has no network at all, sees the
// file system read-only but for a private temporary folder, and ends,
// with everything it started, when the program does. Elsewhere it is
// started as it is, confined by its own layers only, and `missing` says why
// the namespaces are not there.
struct HelperLaunch {
    QString program;
    QStringList arguments;
    bool inNamespaces = false;
    QString missing;
};

// Finds out once per run (a launch of /bin/true in the namespaces, a few
// milliseconds) whether the namespaces can be made.
HelperLaunch LaunchHelper(const QString &helper);

} // namespace peelmark
