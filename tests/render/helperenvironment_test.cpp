/*
 * Checks the filter that builds a child process's environment from its parent's. One table gives
 * each variable the verdict expected of it; all of them go into one source environment, a single
 * call of helperEnvironment filters it, and the result is compared with the table by name. Two
 * closing checks cover what the table cannot: the value of the parent's id and the total count.
 */
#include "render/helperenvironment.h"

#include <gtest/gtest.h>

using namespace peelmark::render;

namespace {

TEST(HelperEnvironment, GivesTheHelperOnlyWhatTheEngineReads)
{
    struct Case
    {
        const char *name;
        // Whether the name must still be there after filtering; the values of table entries are
        // not compared.
        bool given;
        const char *why;
    };
    // Accepted names stand beside near misses: LC_ALL passes while LC does not, and HOME passes
    // while HOME_TOKEN does not. A new entry marked true also raises the count expected at the
    // end.
    const Case cases[] = {
        {"LANG", true, "the language"},
        {"LANGUAGE", true, "the languages of messages"},
        {"LC_ALL", true, "a locale category"},
        {"LC_CTYPE", true, "a locale category"},
        {"FONTCONFIG_FILE", true, "fontconfig's settings"},
        {"TMPDIR", true, "the private folder is made in it"},
        {"HOME", true, "fontconfig finds the user's fonts through it"},
        {"QT_QPA_PLATFORM", true, "Qt's settings"},
        {"QT_LOGGING_RULES", true, "Qt's settings"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", true, "the engine's settings"},
        {"QTWEBENGINEPROCESS_PATH", true, "the engine's settings"},
        {"GLIBC_TUNABLES", true, "the allocator's settings, for the largest documents"},
        {"PEELMARK_RENDER_ALLOW_UNCONFINED", true, "the helper's own switch"},
        {"ASAN_OPTIONS", true, "a sanitizer build's options"},
        {"LSAN_OPTIONS", true, "a sanitizer build's options"},
        {"DBUS_SESSION_BUS_ADDRESS", false, "a bus that starts programs"},
        {"DBUS_SYSTEM_BUS_ADDRESS", false, "the system's bus"},
        {"DISPLAY", false, "a display that takes keystrokes"},
        {"WAYLAND_DISPLAY", false, "a display that takes keystrokes"},
        {"XAUTHORITY", false, "the display's key"},
        {"SSH_AUTH_SOCK", false, "an agent that signs"},
        {"XDG_RUNTIME_DIR", false, "the session's sockets"},
        {"XDG_CONFIG_HOME", false, "the user's settings"},
        {"LD_PRELOAD", false, "a library loaded into the helper"},
        {"LD_LIBRARY_PATH", false, "libraries from elsewhere"},
        {"PATH", false, "the helper runs no program"},
        {"PEELMARK_SERVICE_HOST", false, "the program's own settings"},
        {"QTX", false, "a prefix matches only with its underscore"},
        {"LC", false, "a prefix matches only with its underscore"},
        {"lang", false, "names are exact, case included"},
        {"LANGSMITH_API_KEY", false, "a name that begins with a given one is another name"},
        {"HOME_TOKEN", false, "a name that begins with a given one is another name"},
        {"TMPDIR2", false, "a name that begins with a given one is another name"},
    };
    QProcessEnvironment from;
    for (const Case &c : cases)
        from.insert(QString::fromLatin1(c.name), QStringLiteral("value"));
    // An id already present in the source: the call must replace this 1 with the 4321 it is
    // passed, not copy it.
    from.insert(QString(kParentVariable), QStringLiteral("1"));
    const QProcessEnvironment env = helperEnvironment(from, 4321);
    for (const Case &c : cases)
        EXPECT_EQ(env.contains(QString::fromLatin1(c.name)), c.given) << c.name << ": " << c.why;
    EXPECT_EQ(env.value(QString(kParentVariable)), QStringLiteral("4321")) << "the parent is the one starting it";
    // 15 entries marked true plus the parent's id make 16, so a variable added beyond the table
    // fails here although no lookup above would notice it.
    EXPECT_EQ(env.keys().size(), 16) << "the given variables and the parent's id";
}

} // namespace
