// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "localization/languages.h"
#include "settings/identity.h"
#include "ui/newversion.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

TEST(NewVerRulesTest, ClickOpensTheDownloadAddressOnlyWhenItIsAWebAddress)
{
    struct Case {
        QString download;
        QString opened;
        const char *reason;
    };
    const Case cases[] = {
        {"https://tarnelo.example/get/", "https://tarnelo.example/get/", "secure web address"},
        {"HTTP://mirror.example/x", "HTTP://mirror.example/x", "scheme in capitals"},
        {"", "http://host.example", "missing"},
        {"C:\\Downloads\\setup.exe", "http://host.example", "a file path"},
        {"ftp://host.example/setup.exe", "http://host.example", "another scheme"},
        {"www.tarnelo.example", "http://host.example", "no scheme"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PopupAddress(c.download, "host.example"), c.opened) << c.reason;
}

TEST(NewVerRulesTest, PlacesAndRevealsTheWindow)
{
    // The window keeps 5 pixels from the top and right edges: 1280 - 320 - 5 = 955. On a screen
    // that starts at (1920, 100) it is 1920 + 1024 - 320 - 5 = 2619 and 100 + 5 = 105.
    EXPECT_EQ(PopupPosition(QRect(0, 0, 1280, 900), QSize(320, 68)), QPoint(955, 5));
    EXPECT_EQ(PopupPosition(QRect(1920, 100, 1024, 768), QSize(320, 68)), QPoint(2619, 105))
        << "the primary screen need not start at the origin";

    const QRect full(955, 5, 320, 68);
    EXPECT_EQ(RevealGeometry(full, 1.0), full);
    // Only the width shrinks. Half of 320 is 160, and moving the left edge by (320 - 160) / 2 = 80
    // to 1035 keeps the middle in place.
    EXPECT_EQ(RevealGeometry(full, 0.5), QRect(1035, 5, 160, 68)) << "centred on the same line";
    EXPECT_EQ(RevealGeometry(full, 0.0).width(), 1) << "never empty";
    EXPECT_EQ(RevealGeometry(full, 0.0).center().x(), full.center().x());
}

class NewVerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppProduct = "Peelmark";
        // The countdown is a global that every popup counts down, so each test has to start it
        // afresh or it would go on from what the last one left.
        CloseCountdown = 11;
    }
    void TearDown() override
    {
        // The loaded language is global too; left in place, it would translate the texts that
        // other tests expect in English.
        CurrentLanguageFile.clear();
        LanguageLines.clear();
        qputenv("PEELMARK_SERVICE_HOST", "127.0.0.1:9");
    }

    std::unique_ptr<TNewVer> makePopup()
    {
        // Version and address are read when the popup is made, so a test has to change them before
        // this call. The callback writes into the fixture, which therefore has to outlive the
        // popup.
        auto popup = std::make_unique<TNewVer>(QIcon(), announcedVersion, downloadAddress, [this](const QUrl &url) { opened << url.toString(); });
        return popup;
    }

    static void send(QWidget *target, QEvent::Type type, Qt::MouseButton button, const QPoint &local)
    {
        // Follows Qt's rules for mouse events: the held buttons are those after the event, so a
        // release reports none, and a move names no button of its own but lists the one held.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, local, target->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button,
                          held, Qt::NoModifier);
        // sendEvent returns only when the event has been handled, so callers can check the result
        // on the next line.
        QApplication::sendEvent(target, &event);
    }

    // Presses `button` on `target`, moves by `by` and lets go.
    static void drag(QWidget *target, Qt::MouseButton button, const QPoint &by)
    {
        // Global positions are worked out as each event is sent. Once the move has shifted the
        // window by `by`, the release falls at twice that distance from the press, so the callers'
        // checks also show that a release does not move the window.
        const QPoint start(5, 5);
        send(target, QEvent::MouseButtonPress, button, start);
        send(target, QEvent::MouseMove, button, start + by);
        send(target, QEvent::MouseButtonRelease, button, start + by);
    }

    QStringList opened;
    QString announcedVersion = "2.10";
    QString downloadAddress = "https://tarnelo.example/download/";
};

TEST_F(NewVerTest, ShowsItselfAtTheTopRightOfThePrimaryScreen)
{
    auto popup = makePopup();
    EXPECT_FALSE(popup->isVisible()) << "created hidden";
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // QRect::right() is the last column inside, so 1 is added to get the edge: on a screen 1280
    // wide, 1279 + 1 - 320 - 5 = 955.
    EXPECT_EQ(popup->geometry(), QRect(screen.right() + 1 - 320 - 5, screen.top() + 5, 320, 68));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // The QTRY macros keep the event loop running while they wait, which the popup's timers need
    // to show it.
    QTRY_VERIFY(popup->isVisible());
    // After the grow animation the window has its full size again.
    QTRY_COMPARE(popup->geometry(), QRect(screen.right() + 1 - 320 - 5, screen.top() + 5, 320, 68));
    EXPECT_TRUE(popup->testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST_F(NewVerTest, NamesProductAndVersionThroughTheTextLookup)
{
    auto popup = makePopup();
    EXPECT_EQ(popup->Label1->text(), "UPDATE AVAILABLE");
    EXPECT_EQ(popup->Label2->text(), "Click to download Peelmark 2.10");
    EXPECT_TRUE(popup->Label2->wordWrap());
    EXPECT_FALSE(popup->Button1->icon().isNull()) << "the close picture is built in";

    // A language line holds the English text in braces followed by its translation. Both globals
    // are set before the second popup is made, since it looks its texts up while it is built.
    CurrentLanguageFile = "Turkish.lang.txt";
    LanguageLines = QStringList{"{UPDATE AVAILABLE}GÜNCELLEME VAR", "{Click to download}İndirmek için tıklayın"};
    auto translated = makePopup();
    EXPECT_EQ(translated->Label1->text(), "GÜNCELLEME VAR");
    EXPECT_EQ(translated->Label2->text(), "İndirmek için tıklayın Peelmark 2.10") << "name and version untranslated";
}

TEST_F(NewVerTest, ClickOnTheTextOpensTheAddressAndCloses)
{
    struct Case {
        QString download;
        QString opened;
    };
    // Sets the host that the popup falls back to when the download address is missing or is no web
    // address; TearDown replaces it.
    qputenv("PEELMARK_SERVICE_HOST", "home.example");
    const Case cases[] = {{"https://tarnelo.example/download/", "https://tarnelo.example/download/"},
                          {"", "http://home.example"},
                          {"/tmp/setup.run", "http://home.example"}};
    for (const Case &c : cases) {
        downloadAddress = c.download;
        opened.clear();
        auto popup = makePopup();
        // Shown by hand, so the click need not wait for the popup to appear by itself.
        popup->show();
        send(popup->Label2, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5));
        EXPECT_TRUE(opened.isEmpty()) << "a press alone opens nothing";
        send(popup->Label2, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(5, 5));
        EXPECT_EQ(opened, QStringList{c.opened});
        EXPECT_FALSE(popup->isVisible());
        EXPECT_FALSE(popup->Drag.isDragging()) << "the link is no handle for dragging";
    }
}

TEST_F(NewVerTest, CloseButtonHidesTheWindow)
{
    auto popup = makePopup();
    popup->show();
    QTest::mouseClick(popup->Button1, Qt::LeftButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(NewVerTest, CountdownClosesOnTheEleventhTick)
{
    auto popup = makePopup();
    QTRY_VERIFY(popup->isVisible());
    // With the timer stopped, no real tick can slip in between the counted ones.
    popup->TimerClose->stop();  // ticks by hand
    // Ten ticks take the countdown from 11 to 1, where the window still stands; the eleventh
    // reaches 0 and closes it.
    for (int tick = 1; tick <= 10; ++tick)
        popup->TimerCloseTimer();
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(CloseCountdown, 1);
    popup->TimerCloseTimer();
    EXPECT_EQ(CloseCountdown, 0);
    QTRY_VERIFY(!popup->isVisible());
}

TEST_F(NewVerTest, CountdownRunsOnAfterAnEarlyClose)
{
    // Two ticks instead of eleven, because this test waits for the real timer.
    CloseCountdown = 2;
    auto popup = makePopup();
    QTRY_VERIFY(popup->isVisible());
    popup->Button1Click();
    // The close button only hides the window. The timer goes on to 0 and then stops itself, which
    // the two waits below follow.
    EXPECT_TRUE(popup->TimerClose->isActive()) << "closing does not stop the countdown";
    QTRY_VERIFY_WITH_TIMEOUT(CloseCountdown == 0, 5000);
    QTRY_VERIFY(!popup->TimerClose->isActive());
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(NewVerTest, DragsWithAnyButtonButTheRightOne)
{
    auto popup = makePopup();
    popup->show();
    // The popup would otherwise still show itself, and its grow animation sets the very geometry
    // that this test measures.
    popup->TimerStart->stop();
    const QPoint start = popup->pos();

    drag(popup->Label1, Qt::LeftButton, QPoint(30, 20));
    EXPECT_EQ(popup->pos(), start + QPoint(30, 20)) << "left button on the title";
    drag(popup->Image1, Qt::MiddleButton, QPoint(-10, 5));
    // The drags add up: (30, 20) and (-10, 5) make (20, 25), and the next one makes (21, 26). The
    // last two drags must leave that value alone.
    EXPECT_EQ(popup->pos(), start + QPoint(20, 25)) << "middle button on the picture";
    drag(popup->Panel3, Qt::LeftButton, QPoint(1, 1));
    EXPECT_EQ(popup->pos(), start + QPoint(21, 26)) << "the close button's panel";
    EXPECT_FALSE(popup->Drag.isDragging()) << "releasing ends the drag";

    drag(popup->Label1, Qt::RightButton, QPoint(50, 50));
    EXPECT_EQ(popup->pos(), start + QPoint(21, 26)) << "a right-button press does not drag";
    drag(popup->Panel2, Qt::LeftButton, QPoint(50, 50));
    EXPECT_EQ(popup->pos(), start + QPoint(21, 26)) << "nor a press on the text's panel";
}

TEST_F(NewVerTest, LinkLightsUpUnderTheCursor)
{
    auto popup = makePopup();
    popup->show();
    const QColor highlight = popup->palette().color(QPalette::Highlight);
    const QColor text = popup->palette().color(QPalette::WindowText);
    // With equal colours the checks below would pass without any change of colour.
    ASSERT_NE(highlight, text);

    // The handler goes by where the cursor is, so the test places the cursor and calls the handler
    // itself instead of waiting for the 100 ms timer.
    QCursor::setPos(popup->Label2->mapToGlobal(popup->Label2->rect().center()));
    popup->TimerLinkTimer();
    EXPECT_EQ(popup->Label2->palette().color(QPalette::WindowText), highlight);
    QCursor::setPos(popup->mapToGlobal(QPoint(-50, -50)));
    popup->TimerLinkTimer();
    EXPECT_EQ(popup->Label2->palette().color(QPalette::WindowText), text);
    EXPECT_EQ(popup->TimerLink->interval(), 100);
}

} // namespace
