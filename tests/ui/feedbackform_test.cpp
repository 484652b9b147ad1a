// The feedback window on the offscreen platform, sending to a server the test
// starts on 127.0.0.1.

// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "localization/languages.h"
#include "online/servicerequest.h"
#include "settings/identity.h"
#include "ui/appform.h"
#include "ui/feedbackform.h"
#include "ui/feedbackrules.h"

#include "support/httpserver.h"
#include "support/waitfor.h"
#include "support/testwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QClipboard>
#include <QMimeData>
#include <QDropEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <utility>

using namespace peelmark;
using test::parts;
using peelmark::test::LocalHttpServer;

namespace {

// The form fields of a request body, decoded.
QStringList DecodeForm(const QByteArray &body)
{
    // The body is split at '&' before anything is decoded, so an encoded '&' or '=' inside a value
    // stays in its field: "feedback=a%3Db%26c" comes back as the one field "feedback=a=b&c". An
    // empty body gives a list with one empty field, not an empty list.
    QStringList fields;
    for (const QByteArray &pair : body.split('&')) {
        QByteArray plus = pair;
        // '+' must become a blank before the percent decoding. The other way round, a real plus
        // sign sent as "%2B" would first turn into '+' and then be lost as a blank.
        plus.replace('+', ' ');
        fields << QString::fromUtf8(QByteArray::fromPercentEncoding(plus));
    }
    return fields;
}

// What is kept of a message box. The values are copied out while the box exists, because the seam
// gets it only by reference. The buttons are held as an int so that they compare directly with
// int(QMessageBox::Ok).
struct ShownMessage {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    int buttons;
};

// Gives a test its own server, identity and language state. The identity, the language lines and
// the service host are process-wide, so a test changes them before openForm() and TearDown() puts
// the identity and language back. Nothing is shown until openForm() runs, which leaves a test free
// to translate the interface or choose another host first.
class FeedbackFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order of this list is a contract with TearDown(), which reads the values back by
        // index: 0 product, 1 title, 2 version, 3 language file. A value added or moved here must
        // be added or moved there as well.
        saved = {AppProduct, AppTitle, AppVersion, CurrentLanguageFile};
        savedLines = LanguageLines;
        AppProduct = "Peelmark";
        AppTitle = "TARNELO - Peelmark";
        AppVersion = "2.4";
        CurrentLanguageFile.clear();
        LanguageLines.clear();
        useService(server.host());
    }

    void TearDown() override
    {
        AppProduct = saved[0];
        AppTitle = saved[1];
        AppVersion = saved[2];
        CurrentLanguageFile = saved[3];
        LanguageLines = savedLines;
        // This test's server goes away with the fixture, so the host must not keep pointing at it.
        // The environment variable outlives the test.
        useService("127.0.0.1:9");
        // A window that closed and freed itself has already cleared the QPointer, and deleting
        // null does nothing. A window still open is freed here, while the server and the lists its
        // seams write to still exist.
        delete form.data();
    }

    static void useService(const QString &host) { qputenv("PEELMARK_SERVICE_HOST", host.toUtf8()); }

    // A German interface, as a loaded language file gives it.
    static void translateToGerman()
    {
        CurrentLanguageFile = "German.lang.txt";
        // One entry per line, the English text in braces followed by its translation. "What did
        // you like or dislike?" has no entry, which TranslatedInterface uses to check that the
        // English text then stays.
        LanguageLines = QString::fromUtf8("{feedback}Feedback\n"
                                          "{We would really appreciate your feedback.}Wir freuen uns sehr über Ihr Feedback.\n"
                                          "{Include my e-mail:}Meine E-Mail-Adresse mitsenden:\n"
                                          "{Send}Senden\n"
                                          "{I like it!}Gefällt mir!\n"
                                          "{I dislike it!}Gefällt mir nicht!\n"
                                          "{Failure}Fehlgeschlagen\n"
                                          "{Invalid e-mail address!}Ungültige E-Mail-Adresse!\n"
                                          "{Success}Erfolgreich\n"
                                          "{Thank you!}Vielen Dank!")
                            .split('\n');
    }

    void openForm()
    {
        FeedbackFormSeams seams;
        // The box is recorded and the seam returns without running it, so no modal loop waits for
        // a click that would not come. The lambda writes into the fixture, which therefore has to
        // outlive the window.
        seams.runMessageBox = [this](QMessageBox &box) {
            messages.append({box.icon(), box.windowTitle(), box.text(), int(box.standardButtons())});
        };
        seams.beep = [this] { ++beeps; };
        // The window has no parent and the QPointer does not own it. In a loop, the previous
        // window must be closed and settled, or deleted, before the next call, as the pointer to
        // it is overwritten here.
        form = new TFeedbackForm(seams);
        form->show();
    }

    // Presses Send; a request then waits on the event loop.
    void send(const QString &message, const QString &email = QString())
    {
        // Both boxes are replaced, so leaving out the address clears one typed earlier. The click
        // runs its handler before it returns: a beep or a refusal can be checked straight after
        // send(), while the outcome of a request needs sendAndWait(). On a disabled button the
        // click does nothing.
        form->Memo1->setPlainText(message);
        form->Edit1->setText(email);
        form->BitBtn1->click();
    }

    // Sends and waits for the message box that tells how it went.
    void sendAndWait(const QString &message, const QString &email = QString())
    {
        // Counted before the press, so that a box shown during the click itself also ends the
        // wait. Comparing with the earlier count lets a test send several times without clearing
        // the list.
        const qsizetype shown = messages.size();
        send(message, email);
        ASSERT_EVENTUALLY(messages.size() > shown, 30000);
    }

    // Press and release land 10 pixels from the right edge at half height. The button defaults to
    // the left one; other buttons are passed to show that they change nothing.
    static void leftPress(QWidget *widget, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(widget, button, Qt::NoModifier, QPoint(widget->width() - 10, widget->height() / 2));
        QTest::mouseRelease(widget, button, Qt::NoModifier, QPoint(widget->width() - 10, widget->height() / 2));
    }

    // Runs the deferred deletion of a closed window.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Works on a copy of the server's list, so requests arriving later do not disturb it. Without
    // a request the result is an empty list, which fails a comparison instead of reading past the
    // end.
    QStringList lastFields() const
    {
        const QList<LocalHttpServer::Request> requests = server.requests();
        return requests.isEmpty() ? QStringList() : DecodeForm(requests.last().body);
    }

    LocalHttpServer server;
    // Becomes null when the window is deleted, whoever deletes it. The tests rely on this: after
    // settle(), isNull() means closed and freed, and a non-null pointer means the window was kept.
    QPointer<TFeedbackForm> form;
    QList<ShownMessage> messages;
    int beeps = 0;
    QStringList saved;
    QStringList savedLines;
};

} // namespace

TEST_F(FeedbackFormTest, OpensWithItsTextsAndTheMemoFocused)
{
    openForm();
    EXPECT_EQ(form->windowTitle(), "Peelmark feedback");
    EXPECT_EQ(form->Label1->text(), "We would really appreciate your feedback.");
    EXPECT_EQ(form->Label2->text(), "What did you like or dislike?");
    EXPECT_EQ(form->Label3->text(), "Include my e-mail:");
    EXPECT_EQ(form->BitBtn1->text(), "Send");
    EXPECT_EQ(form->Panel4->caption(), "I like it!");
    EXPECT_EQ(form->Panel5->caption(), "I dislike it!");
    EXPECT_FALSE(form->Panel4->isSelected());
    EXPECT_FALSE(form->Panel5->isSelected());
    EXPECT_EQ(form->focusWidget(), form->Memo1);
    EXPECT_EQ(form->Edit1->maxLength(), 100);
    EXPECT_FALSE(form->BitBtn1->icon().isNull());
    EXPECT_GE(form->width(), 525);
    EXPECT_GE(form->height(), 326);
    EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "a fixed border";
    // Tab order: memo, address box, button (the panels take no focus).
    QApplication::setActiveWindow(form);
    // The focus starts in Memo1, as checked above, so three presses of Tab visit the other two
    // controls and come back. The last step proves that the cycle is closed and that no further
    // control takes part in it.
    for (QWidget *next : {static_cast<QWidget *>(form->Edit1), static_cast<QWidget *>(form->BitBtn1),
                          static_cast<QWidget *>(form->Memo1)}) {
        QTest::keyClick(form->focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(form->focusWidget(), next) << next->objectName().toStdString();
    }

    // Each face is drawn, not left blank.
    const QImage face = form->Image1->grab().toImage();
    // An image label that drew nothing would show the panel's background at this point, so a
    // different colour there means that something was painted.
    EXPECT_NE(face.pixelColor(16, 16), form->Panel4->palette().color(QPalette::Window));
}

TEST_F(FeedbackFormTest, TranslatedInterface)
{
    translateToGerman();
    openForm();
    // The word comes from the entry "{feedback}Feedback", hence the capital F that the English
    // title does not have.
    EXPECT_EQ(form->windowTitle(), "Peelmark Feedback");
    EXPECT_EQ(form->Label1->text(), QString::fromUtf8("Wir freuen uns sehr über Ihr Feedback."));
    EXPECT_EQ(form->Label2->text(), "What did you like or dislike?") << "no translation: English";
    EXPECT_EQ(form->BitBtn1->text(), "Senden");
    EXPECT_EQ(form->Panel5->caption(), QString::fromUtf8("Gefällt mir nicht!"));
    EXPECT_GE(form->Label3->width(), form->Label3->fontMetrics().horizontalAdvance(form->Label3->text()))
        << "the longer label fits";
}

TEST_F(FeedbackFormTest, LikeAndDislikeToggle)
{
    openForm();
    struct Step {
        const char *press;  // "like", "dislike", "like-image", "like-right"
        bool like, dislike;
    };
    // The steps share one window, and each starts from the state the one before left. "like" twice
    // switches the choice on and off again, "dislike" after "like-image" moves it across, and
    // "dislike-right" after "like" must leave "like" selected. Reordering the rows changes the
    // expected values.
    const Step steps[] = {
        {"like", true, false},        {"like", false, false},      {"like-image", true, false},
        {"dislike", false, true},     {"like", true, false},       {"dislike-image", false, true},
        {"dislike", false, false},    {"like-right", false, false}, {"like", true, false},
        {"dislike-right", true, false}, {"like-middle", true, false},
    };
    for (const Step &step : steps) {
        const QString press = step.press;
        // The start of the name picks the side, and the ending picks the picture instead of the
        // panel or a button other than the left. "dislike" does not start with "like", so the one
        // prefix test is enough.
        QWidget *target = press.startsWith("like") ? (press.endsWith("image") ? form->Image1 : form->Panel4)
                                                    : (press.endsWith("image") ? form->Image2 : form->Panel5);
        const Qt::MouseButton button = press.endsWith("right")    ? Qt::RightButton
                                       : press.endsWith("middle") ? Qt::MiddleButton
                                                                  : Qt::LeftButton;
        leftPress(target, button);
        EXPECT_EQ(form->Panel4->isSelected(), step.like) << step.press;
        EXPECT_EQ(form->Panel5->isSelected(), step.dislike) << step.press;
        const QPalette colours = form->Panel4->palette();
        // Compared with other roles of the same palette, not with fixed colours, so the check
        // holds under any colour scheme the platform supplies.
        EXPECT_EQ(colours.color(QPalette::Window),
                  colours.color(step.like ? QPalette::Highlight : QPalette::Button)) << step.press;
        EXPECT_EQ(form->Panel4->frameShadow(), step.like ? QFrame::Sunken : QFrame::Raised) << step.press;
    }
}

TEST_F(FeedbackFormTest, EmptyOrBlankMessageBeepsAndSendsNothing)
{
    openForm();
    // A choice alone is no message: with "like" selected and a valid address given, a blank text
    // must still be refused.
    leftPress(form->Panel4);
    int expectedBeeps = 0;
    for (const char *message : {"", "   ", "\n\n  \t\n", " \r\n "}) {
        // Moves the focus away first. click() does not shift it, so finding it in Memo1 afterwards
        // shows that the refusal put it there.
        form->Edit1->setFocus();
        send(message, "me@example.com");
        EXPECT_EQ(beeps, ++expectedBeeps) << '"' << message << '"';
        EXPECT_FALSE(form->isSending());
        EXPECT_EQ(form->focusWidget(), form->Memo1);
    }
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
    // A secure attempt that the server turns down is counted here and not among the requests, so
    // both counts are needed to show that no connection was tried.
    EXPECT_EQ(server.tlsAttempts(), 0);
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FeedbackFormTest, InvalidAddressIsRefusedBeforeSending)
{
    translateToGerman();
    openForm();
    for (const char *address : {"me@example", "me@example.com.", "me@example.com-", "me@exam ple.com"}) {
        // Cleared for every address, so a size of 1 means exactly one box for this press. The
        // refusal happens inside the click, which is why plain send() is enough here.
        messages.clear();
        send("Hello", address);
        ASSERT_EQ(messages.size(), 1) << address;
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(messages[0].caption, "Fehlgeschlagen");
        EXPECT_EQ(messages[0].text, QString::fromUtf8("Ungültige E-Mail-Adresse!"));
        EXPECT_EQ(messages[0].buttons, int(QMessageBox::Ok));
        EXPECT_EQ(form->focusWidget(), form->Edit1);
        EXPECT_FALSE(form->isSending());
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(beeps, 0);
}

TEST_F(FeedbackFormTest, SendsTheFieldsInOrder)
{
    server.setReply({.body = "OK"});
    struct Case {
        bool german;
        const char *choice;  // "", "like", "dislike"
        const char *memo;
        const char *email;
        QStringList expected;
    };
    const QString head = "cmd=feedback\nappname=TARNELO - Peelmark\nversion=2.4\n";
    const Case cases[] = {
        {false, "", "  Nice tool \n", "", {"feedback=Nice tool"}},
        {false, "like", "Nice\ntool", "", {"feedback=I like it!\rNice\r\ntool"}},
        {false, "dislike", "Slow", "  me@example.com  ", {"feedback=I dislike it!\rSlow", "email=me@example.com"}},
        {true, "like", "Gut", "", {QString::fromUtf8("feedback=I like it! (Gefällt mir!)\rGut")}},
        {true, "dislike", "a=b&c", "x@y.de", {QString::fromUtf8("feedback=I dislike it! (Gefällt mir nicht!)\ra=b&c"),
                                              "email=x@y.de"}},
    };
    for (const Case &c : cases) {
        // The translation is not undone inside the loop, so the German rows have to stay after the
        // English ones.
        if (c.german)
            translateToGerman();
        openForm();
        if (QString(c.choice) == "like")
            leftPress(form->Panel4);
        if (QString(c.choice) == "dislike")
            leftPress(form->Panel5);
        const qsizetype before = server.requests().size();
        sendAndWait(c.memo, c.email);
        ASSERT_EQ(server.requests().size(), before + 1) << c.memo;
        EXPECT_EQ(server.requests().last().target, "/php/feedback.php");
        // The head ends in a line break, so splitting it gives four parts, the last one empty.
        // mid(0, 3) keeps the three real fields.
        EXPECT_EQ(lastFields(), QStringList(head.split('\n').mid(0, 3)) + c.expected) << c.memo;
        settle();
        EXPECT_TRUE(form.isNull()) << "closed and freed after delivery";
    }
}

TEST_F(FeedbackFormTest, DeliveredFeedbackThanksAndCloses)
{
    // The server refuses the secure attempt; the plain one is answered.
    server.setReply({.body = "OK\r\n"});
    openForm();
    sendAndWait("Hello");
    EXPECT_EQ(server.tlsAttempts(), 1);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].icon, QMessageBox::Information);
    EXPECT_EQ(messages[0].caption, "Success");
    EXPECT_EQ(messages[0].text, "Your feedback is received.\n\nThank you!");
    EXPECT_EQ(messages[0].buttons, int(QMessageBox::Ok));
    settle();
    EXPECT_TRUE(form.isNull());
}

TEST_F(FeedbackFormTest, OtherRepliesFailAndKeepTheInput)
{
    struct Case {
        QByteArray body;
        int status;
    };
    const Case cases[] = {{"ok", 200}, {"OK\r\nmore", 200}, {"", 200}, {"OKAY", 200}, {"Not Found", 404}};
    // One window serves all the replies. Each further round therefore also proves that Send works
    // again after a failure, and the choice made once below must survive every round.
    openForm();
    leftPress(form->Panel5);
    for (const Case &c : cases) {
        server.setReply({.status = c.status, .body = c.body});
        messages.clear();
        sendAndWait("Keep me\nplease", "me@example.com");
        ASSERT_EQ(messages.size(), 1) << c.body.constData();
        EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
        EXPECT_EQ(messages[0].caption, "Failure");
        EXPECT_EQ(messages[0].text,
                  "Something went wrong. Your feedback could not be delivered.\n\nPlease try again later.");
        // Runs any deletion that is pending, so a window that had wrongly closed itself would be
        // gone by the next check.
        settle();
        ASSERT_FALSE(form.isNull());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Memo1->toPlainText(), "Keep me\nplease");
        EXPECT_EQ(form->Edit1->text(), "me@example.com");
        EXPECT_TRUE(form->Panel5->isSelected());
        EXPECT_FALSE(form->isSending());
        EXPECT_TRUE(form->BitBtn1->isEnabled() && form->Memo1->isEnabled() && form->Edit1->isEnabled())
            << "the user may press Send again";
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST_F(FeedbackFormTest, NoServerFailsWithinTheTimeOuts)
{
    // Replaces the host that SetUp() chose and must come before the window sends.
    useService("127.0.0.1:9");
    openForm();
    QElapsedTimer clock;
    clock.start();
    sendAndWait("Hello");
    // The limit is 14000 ms, well under the 30000 ms that sendAndWait() allows. A request that
    // ends too late is thus reported by this check and not as a missing message box.
    EXPECT_LT(clock.elapsed(), 4 * 3000 + 2000) << "two attempts, each bounded by its time-outs";
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0].caption, "Failure");
    EXPECT_FALSE(form.isNull());
}

TEST_F(FeedbackFormTest, WindowKeepsRunningWithTheBusyCursorDuringTheRequest)
{
    // The server holds its answer until the test has seen the window run
    // while the request waits, however fast or slow the machine is. The
    // handler runs on the server's thread under the server's lock, so the
    // test learns of the request from a flag of its own.
    const auto answer = std::make_shared<std::promise<void>>();
    // Shared ownership, because the handler keeps its own references: the server belongs to the
    // fixture and outlives this test's local variables. The flag is atomic as the server's thread
    // writes it and the test's thread reads it.
    const auto arrived = std::make_shared<std::atomic<bool>>(false);
    server.setHandler([released = answer->get_future().share(), arrived](const LocalHttpServer::Request &) {
        *arrived = true;
        released.wait();
        return LocalHttpServer::Reply{.body = "OK"};
    });
    bool answered = false;
    const auto letServerAnswer = [&] {
        // A promise may be set only once, and a second set_value() would throw. The normal path
        // and the scope guard both call this lambda, so the first call has to win.
        if (!std::exchange(answered, true))
            answer->set_value();
    };
    // A failed assertion below must not leave the server's thread waiting.
    const auto answerOnExit = qScopeGuard(letServerAnswer);
    openForm();
    int ticks = 0;
    bool busyCursorSeen = true;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Once a message is recorded the cursor is expected to be back, so later ticks must not
        // count. Until then a single tick without the busy cursor turns busyCursorSeen false for
        // good.
        if (!messages.isEmpty())
            return;
        ++ticks;
        const QCursor *cursor = QApplication::overrideCursor();
        busyCursorSeen = busyCursorSeen && cursor && cursor->shape() == Qt::BusyCursor;
    });
    // Started before send(), but a tick can only run when the event loop does. As send() does not
    // run one, the first tick already falls within the request.
    timer.start(20);
    send("Hello");
    // Send has returned while the request waits: nothing inside it loops.
    EXPECT_TRUE(form->isSending());
    EXPECT_TRUE(messages.isEmpty());
    // The test's own wait runs the timer.
    ASSERT_EVENTUALLY(*arrived && ticks > 3, 30000) << "the user-interface thread ran while the request waited";
    EXPECT_TRUE(form->isSending());
    EXPECT_TRUE(messages.isEmpty());
    letServerAnswer();
    ASSERT_EVENTUALLY(!messages.isEmpty(), 30000);
    timer.stop();
    EXPECT_TRUE(busyCursorSeen);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back afterwards";
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(FeedbackFormTest, WhileTheRequestWaitsTheControlsAreOffAndEscapeAbandonsIt)
{
    server.setReply({.silent = true});
    openForm();
    leftPress(form->Panel4);
    send("Hello", "me@example.com");
    ASSERT_TRUE(form->isSending());
    for (QWidget *control : {static_cast<QWidget *>(form->Panel4), static_cast<QWidget *>(form->Panel5),
                             static_cast<QWidget *>(form->Memo1), static_cast<QWidget *>(form->Edit1),
                             static_cast<QWidget *>(form->BitBtn1)})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    // Presses on the disabled controls do nothing.
    leftPress(form->Panel5);
    EXPECT_TRUE(form->Panel4->isSelected());
    EXPECT_FALSE(form->Panel5->isSelected());
    form->BitBtn1->click();
    // Escape may only be pressed once the server holds the request. Pressed earlier, it could end
    // the window before there was a connection whose closing can be observed.
    ASSERT_EVENTUALLY(!server.requests().isEmpty(), 20000);
    ASSERT_EQ(server.openConnections(), 1);

    // Escape reaches the window itself, whose controls are all off.
    QTest::keyClick(form.data(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(form.isNull()) << "closed and freed";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // Well before the 3 s a time-out would take.
    ASSERT_EVENTUALLY(server.openConnections() == 0, 2500);
    EXPECT_EQ(server.requests().size(), 1) << "one request: the second press did nothing";
    EXPECT_TRUE(messages.isEmpty());
}

// Ends a waiting request the way `end` says, once the server holds it: it is
// abandoned at once, its connection closed, and nothing is reported.
TEST_F(FeedbackFormTest, QuittingClosingOrEscapeAbandonsAWaitingRequestAtOnce)
{
    enum class End { Quit, Close, Escape };
    struct Case {
        End end;
        const char *reason;
    };
    const Case cases[] = {
        {End::Quit, "the application quits"},
        {End::Close, "the window closes"},
        {End::Escape, "Escape in the message box closes the window"},
    };
    for (const Case &c : cases) {
        server.setReply({.silent = true});
        const qsizetype before = server.requests().size();
        openForm();
        QElapsedTimer clock;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The clock doubles as the "already done" flag: it turns valid at the first tick that
            // finds the new request, so the ending runs once although the timer keeps firing. It
            // also makes the measured time start at the ending and not at the send.
            if (server.requests().size() == before || clock.isValid())
                return;
            clock.start();
            if (c.end == End::Quit) {
                QCoreApplication::quit();
                return;
            }
            if (c.end == End::Close)
                form->close();
            else
                QTest::keyClick(form->Memo1, Qt::Key_Escape);
            QCoreApplication::exit();
        });
        poll.start(10);
        // Send runs inside the application's loop, as it does in the program.
        QTimer::singleShot(0, [&] { send("Hello"); });
        QCoreApplication::exec();
        // If the loop had ended for another reason, before the request reached the server, the
        // clock would never have started and the checks below would prove nothing.
        ASSERT_TRUE(clock.isValid()) << c.reason;
        EXPECT_LT(clock.elapsed(), 500) << c.reason << ": not the request's time-outs";
        // Quitting leaves the window in place, merely no longer sending. After closing or Escape
        // it may already be freed, so both states are accepted.
        EXPECT_TRUE(form.isNull() || !form->isSending()) << c.reason;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << c.reason;
        // Well before the 3 s a time-out would take.
        ASSERT_EVENTUALLY(server.openConnections() == 0, 2500) << c.reason;
        EXPECT_TRUE(messages.isEmpty()) << c.reason << ": an abandoned request reports nothing";
        delete form.data();
    }
}

TEST_F(FeedbackFormTest, EscapeClosesFromTheMemoTheAddressAndTheButton)
{
    // The window itself: the focus on none of its boxes (a choice panel clicked).
    for (const char *name : {"Memo1", "Edit1", "BitBtn1", "FeedbackForm"}) {
        openForm();
        // findChild() searches only below the window and would not find the window itself, so that
        // name is handled separately.
        QWidget *target = form->objectName() == QLatin1String(name) ? form.data() : form->findChild<QWidget *>(name);
        ASSERT_NE(target, nullptr) << name;
        form->Edit1->setText("typed");
        QTest::keyClick(target, Qt::Key_Escape);
        settle();
        EXPECT_TRUE(form.isNull()) << name;
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(FeedbackFormTest, MemoHoldsAtMostTenThousandCharacters)
{
    openForm();
    // 9998 characters leave room for two, so of "bcdef" only "bc" goes in. The insertion is cut to
    // fit, not refused as a whole.
    form->Memo1->setPlainText(QString(9998, 'a'));
    form->Memo1->moveCursor(QTextCursor::End);
    form->Memo1->insertPlainText("bcdef");
    EXPECT_EQ(form->Memo1->toPlainText(), QString(9998, 'a') + "bc");

    form->Memo1->setPlainText(QString(9995, 'a'));
    form->Memo1->moveCursor(QTextCursor::Start);
    // "x", the first break and "y" use four of the five places. The next break needs two, so the
    // cut falls there, and "z" is not moved up into the one place left.
    form->Memo1->insertPlainText("x\ny\nz");
    // Line breaks count as CR LF: "x", CR LF and "y" fit into the five left.
    EXPECT_EQ(form->Memo1->toPlainText(), "x\ny" + QString(9995, 'a'));
}

// A server that keeps the request alive a byte at a time, one with a reply
// far too large and one that never answers: the window is free again by the
// whole deadline, and quitting meanwhile abandons the request at once.
TEST_F(FeedbackFormTest, HostileServersEndByTheDeadlineAndQuittingAtOnce)
{
    const struct {
        const char *why;
        LocalHttpServer::Reply reply;
    } cases[] = {
        {"a byte every 100 ms", {.body = QByteArray(1000, 'x'), .trickleMs = 100}},
        {"a 10 MB reply", {.body = QByteArray(10 << 20, 'x')}},
        {"no answer", {.silent = true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        server.setReply(c.reply);
        messages.clear();
        openForm();
        QElapsedTimer clock;
        clock.start();
        sendAndWait("Hello");
        EXPECT_LT(clock.elapsed(), 2 * kFeedbackTimeoutMs + 1000 + 2000) << "both attempts and a second";
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].caption, "Failure");
        // A failed delivery keeps the window open, so it has to be closed and freed before the
        // next openForm() overwrites the pointer.
        form->close();
        settle();
    }

    // Last: quitting abandons the request at once, whatever the server does
    // (each kind of server is stopped the same way, see the service request's
    // tests), and nothing is shown afterwards.
    server.setReply(cases[0].reply);
    messages.clear();
    openForm();
    // Both timers are set before exec(), so the message goes out first and the loop ends 300 ms
    // later, in the middle of the trickled reply. The 500 ms on top of that is the margin for
    // stopping.
    QTimer::singleShot(300, [] { QCoreApplication::exit(0); });
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, [&] { send("Hello again"); });
    QCoreApplication::exec();
    EXPECT_LT(clock.elapsed(), 300 + 500) << "quitting waits for no time-out";
    EXPECT_FALSE(form->isSending());
    ASSERT_EVENTUALLY(server.openConnections() == 0, 2500);
    EXPECT_TRUE(messages.isEmpty()) << "nothing shown while the program ends";
}

TEST_F(FeedbackFormTest, ALargePasteIsCutBeforeItGoesIn)
{
    openForm();
    // One line of 1 MB, as a paste and as a drop: both go through the
    // clipboard's data, cut to the room left before the box lays it out.
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "drop" : "paste");
        form->Memo1->setPlainText("ab");
        form->Memo1->moveCursor(QTextCursor::End);
        QMimeData data;
        data.setText(QString(1 << 20, 'x') + "\r\nend");
        QElapsedTimer clock;
        clock.start();
        if (drop) {
            // A drop goes in at the text position under the pointer. The bottom right corner lies
            // beyond the short text, so the data lands after "ab" and both ways must give the same
            // result.
            const QPoint at = form->Memo1->viewport()->rect().bottomRight() - QPoint(2, 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form->Memo1->viewport(), &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form->Memo1->viewport(), &move);
            QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(form->Memo1->viewport(), &event);
        } else {
            QApplication::clipboard()->setText(data.text());
            form->Memo1->paste();
        }
        // Kept inside the measured time, so that layout work the box has put off to the event loop
        // counts as well.
        QCoreApplication::processEvents();
        EXPECT_LT(clock.elapsed(), 5000) << "the old way took half a minute for a quarter of this";
        EXPECT_EQ(form->Memo1->toPlainText(), "ab" + QString(9998, 'x'));
    }
    // Room for a line break and more: CR LF counts two, as it is sent.
    form->Memo1->setPlainText(QString(9990, 'a'));
    form->Memo1->moveCursor(QTextCursor::End);
    // Ten places are left: "12" takes two, the break two and "345678" six, so the 9 is cut off.
    // Counting the break as one would let it in.
    QApplication::clipboard()->setText("12\r\n3456789");
    form->Memo1->paste();
    EXPECT_EQ(form->Memo1->toPlainText(), QString(9990, 'a') + "12\n345678");
}

TEST_F(FeedbackFormTest, EnterInTheAddressBoxDoesNotSend)
{
    openForm();
    // With a text in the memo nothing else would hold the message back: had Return pressed the
    // button, a request would have started.
    form->Memo1->setPlainText("Hello");
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    EXPECT_FALSE(form->isSending());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FeedbackFormTest, HelpMenuOpensAFreshModalWindowEachTime)
{
    QTemporaryDir dataDir;
    AppFormSeams seams;
    seams.dataFolder = dataDir.path() + '/';
    seams.arguments = QStringList();
    StripConversions conversions = DefaultStripConversions();
    conversions.browser = [](const QString &) { return QString(); };
    seams.conversions = conversions;
    TAppForm main(seams);
    QCoreApplication::processEvents();
    // Identity values come from start-up; the window reads them when it opens.
    AppProduct = "Peelmark";

    QList<QPointer<QWidget>> opened;
    QStringList titles;
    for (int use = 0; use < 2; ++use) {
        // trigger() returns only after the modal window has closed, so the closing has to be
        // queued beforehand. The timer fires in the window's own loop, notes the window and closes
        // it.
        QTimer::singleShot(0, [&opened, &titles] {
            auto *modal = qobject_cast<TFeedbackForm *>(QApplication::activeModalWidget());
            // Added even when the cast gives null, so the size alone proves nothing. The
            // comparison of the titles shows that a feedback window was really open both times.
            opened << modal;
            if (modal) {
                titles << modal->windowTitle();
                modal->close();
            }
        });
        parts(main).SendFeedback1->trigger();
        settle();
    }
    EXPECT_EQ(titles, (QStringList{"Peelmark feedback", "Peelmark feedback"}));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(parts(main).SendFeedback1->text(), "Send &Feedback...");
    for (const QPointer<QWidget> &window : opened)
        EXPECT_TRUE(window.isNull()) << "freed when closed";
}
