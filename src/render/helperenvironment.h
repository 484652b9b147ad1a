#pragma once

#include <QLatin1StringView>
#include <QProcessEnvironment>
#include <QStringList>
#include <QStringView>

// The environment the program gives its rendering helper: the few variables
// the engine reads, and nothing else of the user's session. Many variables
// name a way out of the sandbox that no file rule covers: a session bus that
// starts programs (DBUS_SESSION_BUS_ADDRESS), a display server that takes
// keystrokes (DISPLAY, WAYLAND_DISPLAY, XAUTHORITY), an agent that signs
// (SSH_AUTH_SOCK), the session's sockets (XDG_RUNTIME_DIR), a library loaded
// into the helper (LD_PRELOAD). A list of what the helper gets keeps the
// ones nobody thought of out too.
namespace peelmark::render {

// The helper reads the id of the program that started it from here (see
// main.cpp): it ends at once when that program has already ended.
constexpr QLatin1StringView kParentVariable("PEELMARK_RENDER_PARENT");
// Set when the helper runs in namespaces of its own (see helperlaunch.h).
constexpr QLatin1StringView kInNamespacesVariable("PEELMARK_RENDER_IN_NAMESPACES");

// Whether the helper gets the variable `name`: language and locale, the
// temporary folder (the helper makes its private folder in it), the home
// folder (where fontconfig finds the user's fonts and font settings),
// fontconfig's, Qt's and the engine's own settings, the C library's
// allocator tunables (the helper holds the largest documents in memory), the
// helper's own switch, and the options of a sanitizer build.
inline bool helperReads(QStringView name)
{
    static constexpr QLatin1StringView kNames[] = {
        QLatin1StringView("LANG"),
        QLatin1StringView("LANGUAGE"),
        QLatin1StringView("TMPDIR"),
        QLatin1StringView("HOME"),
        QLatin1StringView("QTWEBENGINEPROCESS_PATH"),
        QLatin1StringView("GLIBC_TUNABLES"),
        QLatin1StringView("PEELMARK_RENDER_ALLOW_UNCONFINED"),
        QLatin1StringView("ASAN_OPTIONS"),
        QLatin1StringView("LSAN_OPTIONS"),
        QLatin1StringView("UBSAN_OPTIONS"),
        QLatin1StringView("TSAN_OPTIONS"),
        QLatin1StringView("MSAN_OPTIONS"),
    };
    static constexpr QLatin1StringView kPrefixes[] = {
        QLatin1StringView("LC_"),
        QLatin1StringView("FONTCONFIG_"),
        QLatin1StringView("QT_"),
        QLatin1StringView("QTWEBENGINE_"),
    };
    for (const QLatin1StringView known : kNames) {
        if (name == known)
            return true;
    }
    for (const QLatin1StringView prefix : kPrefixes) {
        if (name.startsWith(prefix))
            return true;
    }
    return false;
}

// The variables of `from` that the helper gets, and the id of the program
// that starts it.
inline QProcessEnvironment helperEnvironment(const QProcessEnvironment &from, qint64 parent)
{
    QProcessEnvironment env;
    const QStringList names = from.keys();
    for (const QString &name : names) {
        if (helperReads(name))
            env.insert(name, from.value(name));
    }
    env.insert(kParentVariable, QString::number(parent));
    return env;
}

} // namespace peelmark::render
