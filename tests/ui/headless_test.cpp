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
