#include "ui/headless.h"
#include "ui/messagedialog.h"

#include <gtest/gtest.h>

using namespace peelmark;

// On the offscreen platform nobody can answer a dialog: errors and questions
// go to stderr and return at once instead of waiting for a click.
TEST(Headless, MessagesGoToStderrInsteadOfDialogs)
{
    ASSERT_TRUE(IsHeadless());

    testing::internal::CaptureStderr();
    ShowErrorMessage(QStringLiteral("Cannot open file \"a.html\"."));
    const int answer = MessageDlgCustom(QStringLiteral("Restart Application?"), MsgDlgType::Confirmation,
                                        QMessageBox::Yes | QMessageBox::No, QStringLiteral("Confirmation"),
                                        {QStringLiteral("Yes"), QStringLiteral("No")});
    const std::string output = testing::internal::GetCapturedStderr();

    EXPECT_EQ(answer, mrNone) << "no answer is not a Yes";
    EXPECT_NE(output.find("Cannot open file \"a.html\"."), std::string::npos);
    EXPECT_NE(output.find("Restart Application?"), std::string::npos);
}

// Which platforms Qt tries, and in which order, for the environment the
// program finds; a platform the user chose is left alone.
TEST(Headless, PlatformFallbackFollowsTheEnvironment)
{
    struct Case {
        const char *display;
        const char *wayland;
        const char *platform;
        bool platformArgument;
        const char *expected;
        const char *why;
    };
    const Case cases[] = {
        {"", "", "", false, "minimal", "no display named: drawing nowhere at once"},
        {":0", "", "", false, "xcb;minimal", "X11, nowhere when it does not answer"},
        {":0", "wayland-0", "", false, "wayland;xcb;minimal", "Wayland first under Wayland"},
        {"", "wayland-0", "", false, "wayland;xcb;minimal", "Wayland alone"},
        {"", "", "vnc", false, "", "QT_QPA_PLATFORM chosen by the user"},
        {":0", "", "", true, "", "-platform chosen by the user"},
    };
    const QByteArray saved[] = {qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY"), qgetenv("QT_QPA_PLATFORM")};
    for (const Case &c : cases) {
        qputenv("DISPLAY", c.display);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("QT_QPA_PLATFORM", c.platform);
        EXPECT_EQ(PlatformFallbackList(c.platformArgument), QByteArray(c.expected)) << c.why;
    }
    qputenv("DISPLAY", saved[0]);
    qputenv("WAYLAND_DISPLAY", saved[1]);
    qputenv("QT_QPA_PLATFORM", saved[2]);
}

// Once the application object exists, the platform that started decides,
// whatever the environment names.
TEST(Headless, DecidedByThePlatformThatStarted)
{
    const QByteArray saved = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":0");
    EXPECT_TRUE(IsHeadless()) << "offscreen although a display is named";
    qputenv("DISPLAY", saved);
}
