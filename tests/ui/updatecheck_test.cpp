// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/checker.h"
#include "support/httpserver.h"
#include "support/testwindow.h"
#include "support/updatestorefile.h"
#include "support/waitfor.h"
#include "ui/appform.h"
#include "ui/newversion.h"
#include "ui/qsci.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace peelmark;
using test::parts;
using peelmark::test::LocalHttpServer;

namespace {

// Runs the main window's update check against a local server and a settings file in a temporary
// folder. The forms are locals of the tests, so they go before the server and the folder they use.
class UpdateCheckWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps googletest from running the test body.
        ASSERT_TRUE(folder.isValid());
        CloseCountdown = 11;
        // The standard reply announces 9.9 with a download address on a host other than the
        // server's own; tests that need another reply set it before they make the form.
        server.setReply({.body = "<version>9.9</version>\r\n<url>https://tarnelo.example/get/</url>\r\n\r\n"
                                 "<result>1</result>\r\n"});
    }
    std::unique_ptr<TAppForm> makeForm(const QString &serviceHost)
    {
        AppFormSeams seams = test::TestWindowSeams(folder.path());
        // Records the address instead of opening a browser.
        seams.openUrl = [this](const QUrl &url) { opened << url.toString(); };
        seams.updateCheck.storeFile = storeFile();
        seams.updateCheck.serviceHost = serviceHost;
        auto form = std::make_unique<TAppForm>(seams);
        // EXPECT, because ASSERT returns without a value and cannot stand in a function that
        // returns one.
        EXPECT_TRUE(test::StripEnded(*form));
        return form;
    }

    QString storeFile() const { return folder.filePath("Peelmark.conf"); }
    QString stored(const QString &key) const
    {
        return test::StoredUpdateSetting(storeFile(), key);
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    QStringList opened;
};

TEST_F(UpdateCheckWindowTest, FinishedCheckEnablesTheItemAndShowsThePopup)
{
    auto form = makeForm(server.host());
    EXPECT_TRUE(parts(form).UpdateNotifications1->isChecked());
    // Read before any wait has run the event loop, while the check is still to come.
    EXPECT_FALSE(parts(form).UpdateNotifications1->isEnabled()) << "disabled until the check has finished";
    EXPECT_EQ(parts(form).TimerChecker->interval(), 1000);
    EXPECT_TRUE(parts(form).TimerChecker->isActive());

    ASSERT_EVENTUALLY(parts(form).UpdateNotifications1->isEnabled(), 15000);
    EXPECT_TRUE(parts(form).UpdateNotifications1->isChecked());
    EXPECT_FALSE(parts(form).TimerChecker->isActive());
    EXPECT_EQ(server.requests().size(), 1);
    ASSERT_NE(form->newVersionPopup(), nullptr);
    // The no-break space keeps the product name and its version on one line when the label wraps.
    EXPECT_EQ(form->newVersionPopup()->Label2->text(), "Click to download Peelmark\u00A09.9");
    ASSERT_EVENTUALLY(form->newVersionPopup()->isVisible(), 5000);
    form->newVersionPopup()->Label2Click();
    // The reply came over plain HTTP and names another host than the service's.
    EXPECT_EQ(opened, QStringList{QString("http://" + server.host())});
}

TEST_F(UpdateCheckWindowTest, APlainReplyOnTheServicesOwnHostKeepsItsDownloadAddress)
{
    const QString own = "http://" + server.host() + "/get/";
    // Plain HTTP again, but the address now lies on the host that was asked, which is what lets it
    // through unchanged.
    server.setReply({.body = "<version>9.9</version>\r\n<url>" + own.toUtf8() + "</url>\r\n\r\n<result>1</result>\r\n"});
    auto form = makeForm(server.host());
    ASSERT_EVENTUALLY(form->newVersionPopup() != nullptr, 15000);
    form->newVersionPopup()->Label2Click();
    EXPECT_EQ(opened, QStringList{own});
}

TEST_F(UpdateCheckWindowTest, NotificationsOffLeaveTheItemUncheckedAndItTogglesTheStore)
{
    // Stored before the form exists, so the check finds the choice when it starts. It then
    // finishes without a request, and the item is enabled but unchecked.
    test::StoreUpdateSetting(storeFile(), "ShowUpdate", "0");
    auto form = makeForm(server.host());
    ASSERT_EVENTUALLY(parts(form).UpdateNotifications1->isEnabled(), 15000);
    EXPECT_FALSE(parts(form).UpdateNotifications1->isChecked());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(form->newVersionPopup(), nullptr);

    parts(form).UpdateNotifications1->trigger();
    EXPECT_TRUE(parts(form).UpdateNotifications1->isChecked());
    EXPECT_EQ(stored("ShowUpdate"), "1");
    parts(form).UpdateNotifications1->trigger();
    EXPECT_FALSE(parts(form).UpdateNotifications1->isChecked());
    EXPECT_EQ(stored("ShowUpdate"), "0");
}

TEST_F(UpdateCheckWindowTest, UnreachableServiceShowsNothing)
{
    // A failed check still counts as finished: the item becomes usable and keeps its mark, while
    // popup and status text stay away.
    auto form = makeForm("127.0.0.1:9");
    ASSERT_EVENTUALLY(parts(form).UpdateNotifications1->isEnabled(), 15000);
    EXPECT_TRUE(parts(form).UpdateNotifications1->isChecked());
    EXPECT_EQ(form->newVersionPopup(), nullptr);
    EXPECT_TRUE(form->statusText().isEmpty());
}

TEST_F(UpdateCheckWindowTest, AnUnreadableStoreSaysWhyAndTakesTheChoiceOnceMended)
{
    {
        // The block closes the file, so its content is written out before the form reads it.
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nShowUpdate=0\n[broken\n");
    }
    auto form = makeForm(server.host());
    ASSERT_EVENTUALLY(parts(form).UpdateNotifications1->isEnabled(), 15000);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing sent while the choice cannot be read";
    EXPECT_TRUE(parts(form).UpdateNotifications1->statusTip().contains("Peelmark.conf"))
        << qPrintable(parts(form).UpdateNotifications1->statusTip());

    parts(form).UpdateNotifications1->trigger();
    // Read from the item instead of assumed, since the test is about the choice being saved and
    // not about which one it is.
    const bool choice = parts(form).UpdateNotifications1->isChecked();
    // The user mends the file; the choice follows without another click.
    {
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Settings]\nHowMany=3\n");
    }
    // The mended file has no ShowUpdate, so the key can only come from the choice the window kept
    // and saved by itself.
    ASSERT_EVENTUALLY_EQ(stored("ShowUpdate"), QString(choice ? "1" : "0"), 10000);
    EXPECT_EQ(stored("HowMany"), "3") << "the rest of the store is kept";
    EXPECT_TRUE(parts(form).UpdateNotifications1->statusTip().isEmpty());
}

// Another copy of the program holding the store's lock never holds the
// window: the item tries the lock once and saves the choice when it is free.
TEST_F(UpdateCheckWindowTest, AChoiceWaitsForTheStoresLockWithoutHoldingTheWindow)
{
    auto form = makeForm(server.host());
    ASSERT_EVENTUALLY(parts(form).UpdateNotifications1->isEnabled(), 15000);
    const QByteArray lockFile = QFile::encodeName(storeFile() + ".lock");
    // flock locks belong to the open file and not to the process, so this descriptor shuts out the
    // form's own attempt although both run in the same process. O_CREAT covers a lock file that
    // does not exist yet.
    const int held = ::open(lockFile.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Each try opens the lock file and closes it again; watching both keeps
    // the kernel from folding repeated opens into one event.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // Added after the test's own open, which is therefore not counted.
    ASSERT_GE(::inotify_add_watch(watch, lockFile.constData(), IN_OPEN | IN_CLOSE), 0);

    parts(form).UpdateNotifications1->trigger();
    const bool choice = parts(form).UpdateNotifications1->isChecked();
    int attempts = 0;
    alignas(inotify_event) char events[4096];
    // The watch does not block, so read fails once the queue is empty and the loop ends. No event
    // loop has run since the trigger, so later retries of the window cannot be among the events.
    for (ssize_t size; (size = ::read(watch, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            attempts += (event->mask & IN_OPEN) ? 1 : 0;
            // Events vary in length: a header followed by len bytes of name. Stepping by the
            // header alone would misread the next event whenever a name is present.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    EXPECT_EQ(attempts, 1) << "one try of the lock, no wait for it";
    EXPECT_TRUE(parts(form).UpdateNotifications1->statusTip().contains("held by another program"))
        << qPrintable(parts(form).UpdateNotifications1->statusTip());

    ::close(held);
    // Closing the only descriptor gives the lock up, and the window then saves the waiting choice
    // without another click.
    ASSERT_EVENTUALLY_EQ(stored("ShowUpdate"), QString(choice ? "1" : "0"), 10000);
    EXPECT_TRUE(parts(form).UpdateNotifications1->statusTip().isEmpty());
}

TEST_F(UpdateCheckWindowTest, WindowStaysResponsiveAndClosesAtOnceWhileTheRequestWaits)
{
    // The server takes the request but sends no answer, so the check stays open for the rest of
    // the test.
    server.setReply({.silent = true});
    auto form = makeForm(server.host());
    ASSERT_EVENTUALLY(!server.requests().isEmpty(), 15000);
    ASSERT_TRUE(form->updateChecker()->isStarted());
    ASSERT_FALSE(form->updateChecker()->isFinished()) << "the request waits";

    // The window's own work goes on while the check waits for its answer: a
    // timer of the test fires from the test's own wait, with no loop of the
    // check's anywhere.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    ASSERT_EVENTUALLY(ticks >= 3, 2000);
    // A whole conversion runs while the request is open, and the check is still unfinished after
    // it.
    parts(form).SynEdit1->setText("<p>still here</p>");
    parts(form).ButtonStrip->click();
    ASSERT_TRUE(test::StripEnded(*form));
    EXPECT_FALSE(parts(form).UpdateNotifications1->isEnabled());
    EXPECT_FALSE(form->updateChecker()->isFinished());

    bool ended = false;
    // Connected before the form goes, since destroyed is sent while the checker is being deleted.
    QObject::connect(form->updateChecker(), &QObject::destroyed, [&ended] { ended = true; });
    QElapsedTimer clock;
    clock.start();
    form.reset();
    // The limit of 2 s lies well below the time-out, so waiting for the request to run out would
    // fail here.
    EXPECT_LT(clock.elapsed(), 2000) << "closing does not wait for the 10 s time-out";
    EXPECT_TRUE(ended) << "the check has ended with the window";
    // The server learns of the dropped connection only through later events, so this is waited
    // for.
    ASSERT_EVENTUALLY(server.openConnections() == 0, 5000);
}

TEST_F(UpdateCheckWindowTest, ResultArrivesByTheSignalWithoutPolling)
{
    auto form = makeForm(server.host());
    // Connected before the check starts, so that no result can come first,
    // and after the window, so this runs right after the window's own
    // handling of the same delivery.
    ASSERT_NE(form->updateChecker(), nullptr);
    ASSERT_FALSE(form->updateChecker()->isStarted());
    int deliveries = 0;
    bool enabledAtDelivery = false;
    // Qt calls slots in the order they were connected, so the window has already enabled its item
    // when this one looks.
    QObject::connect(form->updateChecker(), &TChecker::checked, form.get(), [&](const TCheckState &result) {
        ++deliveries;
        enabledAtDelivery = parts(form).UpdateNotifications1->isEnabled();
        EXPECT_EQ(result.AnnouncedVersion, "9.9");
    });
    ASSERT_EVENTUALLY(deliveries == 1, 15000);
    EXPECT_FALSE(parts(form).TimerChecker->isActive()) << "the start timer fired once and nothing polls";
    EXPECT_TRUE(enabledAtDelivery);
    ASSERT_NE(form->newVersionPopup(), nullptr);
}

} // namespace
