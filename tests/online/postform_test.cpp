// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/postform.h"
#include "online/requestoutcome.h"
#include "support/httpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <utility>


using namespace peelmark;
using peelmark::test::LocalHttpServer;
using peelmark::test::RequestOutcome;

namespace {

TEST(EncodeFormFieldsTest, EncodesEachLineAsOnePair)
{
    struct Case {
        QStringList fields;
        QByteArray body;
        const char *reason;
    };
    // Only the first "=" separates name and value, so "f=1&2=3+4" is the name "f" with the value
    // "1&2=3+4". "=value" is dropped for its empty name, while "guid=" stays because only its
    // value is empty.
    const Case cases[] = {
        {{"cmd=check", "version=2.4"}, "cmd=check&version=2.4", "pairs in list order"},
        {{"feedback=a b"}, "feedback=a+b", "a space becomes +"},
        {{"f=1&2=3+4"}, "f=1%262%3D3%2B4", "& = + inside a value are encoded; the name ends at the first ="},
        {{"f=line1\r\nline2\nline3"}, "f=line1%0D%0Aline2%0Aline3", "line breaks stay in the one field"},
        {{"f=ü€𝄞"}, "f=%C3%BC%E2%82%AC%F0%9D%84%9E", "non-ASCII as UTF-8 bytes"},
        {{"f=*-._~"}, "f=*-._%7E", "the form encoding's own unreserved set"},
        {{"na me=x"}, "na+me=x", "the name is encoded like the value"},
        {{"guid=", "local=xx"}, "guid=&local=xx", "an empty value is kept"},
        {{"noequals", "=value", "a=1"}, "a=1", "lines without a name are skipped"},
        {{}, "", "no fields, empty body"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeFormFields(c.fields), c.body) << c.reason;
}

TEST(DecodeReplyTest, FollowsTheDeclaredCharset)
{
    EXPECT_EQ(DecodeReply("gr\xc3\xbc\xc3\x9f", "text/plain"), u"grüß"_qs) << "UTF-8 without a charset";
    EXPECT_EQ(DecodeReply("gr\xfc\xdf", "text/plain; charset=ISO-8859-1"), u"grüß"_qs);
    EXPECT_EQ(DecodeReply("gr\xfc\xdf", "text/html;Charset=\"latin1\""), u"grüß"_qs) << "quoted, any case";
    // Byte 0x80 is the euro sign in windows-1252 but a control character in ISO-8859-1, so this
    // tells the two charsets apart.
    EXPECT_EQ(DecodeReply("\x80 5", "text/plain; charset=windows-1252"), u"€ 5"_qs);
    EXPECT_EQ(DecodeReply("\xf0\xd2\xc9", "text/plain; charset=koi8-r"), u"При"_qs);
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // FF FE is the byte order mark: it selects little-endian and does not appear in the result.
    EXPECT_EQ(DecodeReply(QByteArray("\xff\xfeo\0k\0", 6), "text/plain; charset=utf-16"), u"ok"_qs);
    EXPECT_EQ(DecodeReply("ok", "text/plain; charset=no-such-charset"), u"ok"_qs) << "unknown: UTF-8";
}

TEST(FormPostHeadersTest, SecurePathAddsConnectionCloseAndCharset)
{
    // An entry with nothing after its colon stands for a header that is not to be sent.
    const QList<QByteArray> secure{"Connection: close", "Content-Type: application/x-www-form-urlencoded; charset=utf-8",
                                   "Expect:"};
    EXPECT_EQ(FormPostHeaders("https://tarnelo.example/php/check2.php"), secure);
    EXPECT_EQ(FormPostHeaders("HTTPS://tarnelo.example/php/check2.php"), secure);
    EXPECT_EQ(FormPostHeaders("http://tarnelo.example/php/check2.php"), QList<QByteArray>{"Expect:"});
    // Beginning with "https" is not enough: without "://" the address does not count as secure.
    EXPECT_EQ(FormPostHeaders("httpsx"), QList<QByteArray>{"Expect:"});
}

// GoogleTest builds a new fixture for each test, so each one starts with its own server and with
// no requests or handshakes counted.
class PostFormTest : public ::testing::Test
{
protected:
    QString plain(const QString &path = "/php/check2.php") const { return "http://" + server.host() + path; }
    // One post, waited for.
    static RequestOutcome Post(const QString &address, const QStringList &fields, int timeoutMs)
    {
        // The post is local to this call and is gone when the caller checks the outcome.
        PostForm post(address, fields, timeoutMs);
        return test::Run(post);
    }
    LocalHttpServer server;
};

TEST_F(PostFormTest, PlainPathSendsTheFormAndReturnsTheReply)
{
    server.setReply({.body = "<version>2.5</version>"});
    // The second field splits at its first "=", so "a&b=c+d", the line break and the "ü" all
    // belong to the value. The third has no "=" and must leave no trace in the body.
    const RequestOutcome outcome = Post(plain(), {"cmd=check", "feedback=a&b=c+d\r\nü", "skipped"}, 3000);

    EXPECT_TRUE(outcome.finished) << qPrintable(outcome.text);
    // Counting the reports catches a post that gives its result twice.
    EXPECT_EQ(outcome.reports, 1);
    EXPECT_EQ(outcome.text, "<version>2.5</version>");
    ASSERT_EQ(server.requests().size(), 1);
    const LocalHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/php/check2.php");
    EXPECT_EQ(request.body, "cmd=check&feedback=a%26b%3Dc%2Bd%0D%0A%C3%BC");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
    EXPECT_TRUE(request.header("Connection").isEmpty()) << "no custom header on the plain path";
    EXPECT_TRUE(request.header("Expect").isEmpty());
    EXPECT_EQ(server.tlsAttempts(), 0);
}

TEST_F(PostFormTest, LargeBodyIsSentWithoutWaitingForAGoAhead)
{
    // An HTTP client may announce a large body with an Expect header and hold it back until the
    // server agrees. "x" needs no encoding, so the body can be compared as it stands.
    const QString text(5000, QLatin1Char('x'));
    server.setReply({.body = "ok"});
    EXPECT_EQ(Post(plain(), {"feedback=" + text}, 3000).text, "ok");
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().body, "feedback=" + text.toLatin1());
}

TEST_F(PostFormTest, SchemeDecidesThePath)
{
    // The server closes every TLS handshake, so a secure attempt fails and
    // shows up as a counted handshake; a plain one is answered.
    server.setReply({.body = "plain"});
    const QString address = server.host() + "/php/check2.php";
    struct Case {
        QString scheme;
        bool secure;
    };
    const Case cases[] = {{"https://", true}, {"HTTPS://", true}, {"HttpS://", true}, {"http://", false}, {"HTTP://", false}};
    // The server's count runs on over all cases, so it is compared with a running total: it
    // reaches 3 after the secure schemes and must stay there for the two plain ones.
    int handshakes = 0;
    for (const Case &c : cases) {
        const RequestOutcome outcome = Post(c.scheme + address, {"a=1"}, 3000);
        if (c.secure) {
            EXPECT_FALSE(outcome.finished) << qPrintable(c.scheme);
            ++handshakes;
        } else {
            EXPECT_TRUE(outcome.finished) << qPrintable(c.scheme);
            EXPECT_EQ(outcome.text, "plain") << qPrintable(c.scheme);
        }
        EXPECT_EQ(server.tlsAttempts(), handshakes) << qPrintable(c.scheme);
    }
}

TEST_F(PostFormTest, OtherSchemesAreNotFetched)
{
    EXPECT_FALSE(Post("file:///etc/hostname", {"a=1"}, 3000).finished);
    // The address is that of the test server, so an HTTP request sent there after all would show
    // up in the check below.
    EXPECT_FALSE(Post("ftp://" + server.host() + "/", {"a=1"}, 3000).finished);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PostFormTest, RepliesAsTheServerSendsThem)
{
    struct Case {
        LocalHttpServer::Reply reply;
        QString expected;
        const char *reason;
    };
    const Case cases[] = {
        {{.body = ""}, "", "an empty body is an empty reply, not an error"},
        {{.contentType = "text/plain; charset=ISO-8859-1", .body = "gr\xfc\xdf"}, "grüß", "declared charset"},
        {{.contentType = "", .body = "gr\xc3\xbc\xc3\x9f"}, "grüß", "no content type: UTF-8"},
        {{.status = 404, .body = "not here"}, "not here", "an error status still brings its body"},
        {{.status = 500, .body = "ERROR"}, "ERROR", "a server error too"},
    };
    // One server answers all cases; setReply replaces the reply before each post.
    for (const Case &c : cases) {
        server.setReply(c.reply);
        const RequestOutcome outcome = Post(plain(), {"a=1"}, 3000);
        // "finished" means that a reply came, whatever its status: 404 and 500 count as delivered
        // too.
        EXPECT_TRUE(outcome.finished) << c.reason;
        EXPECT_EQ(outcome.text, c.expected) << c.reason;
    }
}

TEST_F(PostFormTest, ServerThatNeverAnswersTimesOut)
{
    server.setReply({.silent = true});
    QElapsedTimer clock;
    clock.start();
    const RequestOutcome outcome = Post(plain(), {"a=1"}, 300);
    EXPECT_FALSE(outcome.finished) << "a silent server must not give a reply";
    // When a post fails, text holds the error message instead of a reply.
    EXPECT_NE(outcome.text.indexOf("timed out", 0, Qt::CaseInsensitive), -1) << qPrintable(outcome.text);
    // The bound is the time-out, not the test's own time limit.
    EXPECT_LT(clock.elapsed(), 5000);
    // The time ran out while waiting for the answer, not while connecting or sending.
    EXPECT_EQ(server.requests().size(), 1) << "the request arrived in full";
}

TEST_F(PostFormTest, ClosedPortFailsWithTheClientsMessage)
{
    const RequestOutcome outcome = Post("http://127.0.0.1:9/php/check2.php", {"a=1"}, 3000);
    EXPECT_FALSE(outcome.finished) << "nothing listens there";
    EXPECT_FALSE(outcome.text.isEmpty());
}

// A post that cannot even begin reports so from the event loop, never from
// inside start(), so that a caller's code after start() still runs first.
TEST_F(PostFormTest, AFailureAtTheStartIsReportedFromTheEventLoop)
{
    // The last argument is a point in time by which the post must be done. It already lies one
    // second back, so the post fails although its 3000 ms time-out has not begun to run.
    PostForm post(plain(), {"a=1"}, 3000, PostForm::Clock::now() - std::chrono::seconds(1));
    RequestOutcome outcome;
    // Listening starts before the post does, so that no report can be missed.
    outcome.listen(&post);
    post.start();
    // No events have been handled since start(), so a report counted here could only have come
    // from inside it.
    EXPECT_EQ(outcome.reports, 0);
    outcome.wait();
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.text.contains("did not come in time")) << qPrintable(outcome.text);
    // The deadline is checked before anything is sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

// The reply limit is found as the bytes come, not once the reply is whole:
// here the reply never ends (the server announces more than it sends and
// keeps the connection open), so only the limit can end the post before its
// minute-long time-out.
TEST_F(PostFormTest, ReplyLimitEndsThePostAsSoonAsItIsPassed)
{
    // The limit itself is still allowed and one byte more is not. In the last case the server
    // announces 10 << 20 = 10485760 bytes, sends one byte more than the limit and then nothing, so
    // waiting for the end of the reply would never succeed.
    const struct {
        const char *why;
        LocalHttpServer::Reply reply;
        bool delivered;
    } cases[] = {
        {"exactly the limit", {.body = QByteArray(ServiceReplyLimit, 'x')}, true},
        {"one byte more", {.body = QByteArray(ServiceReplyLimit + 1, 'x')}, false},
        {"a 10 MB reply", {.body = QByteArray(10 << 20, 'x')}, false},
        {"past the limit, then silence", {.body = QByteArray(ServiceReplyLimit + 1, 'x'), .announcedLength = 10 << 20},
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        server.setReply(c.reply);
        PostForm post(plain(), {"a=1"}, 60000);
        RequestOutcome outcome;
        outcome.listen(&post);
        post.start();
        // The wait is shorter than the post's 60 s time-out, so a post that ends within it was not
        // ended by that time-out.
        outcome.wait(20000);
        // A delivered reply is as long as the limit, so the failure message shows only its first
        // 80 characters.
        EXPECT_EQ(outcome.finished, c.delivered) << qPrintable(outcome.text.left(80));
        if (c.delivered) {
            // Each "x" is one byte and one character, so the length of the text equals the number
            // of bytes sent.
            EXPECT_EQ(outcome.text.size(), ServiceReplyLimit);
        } else {
            EXPECT_TRUE(outcome.text.contains("larger than 64 KiB")) << qPrintable(outcome.text);
        }
    }
}

// Abandoning a waiting post, each way: its connection closes long before any
// time-out, and it reports nothing, then or later.
TEST_F(PostFormTest, AbandonedPostClosesItsConnectionAndReportsNothing)
{
    enum class End { Cancel, Destroy, Quit };
    const struct {
        End end;
        const char *why;
    } cases[] = {
        {End::Cancel, "cancel()"},
        {End::Destroy, "destroyed"},
        {End::Quit, "the application quits"},
    };
    server.setReply({.silent = true});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The server keeps the requests of the earlier cases, so a new one shows only as growth
        // over this count.
        const qsizetype before = server.requests().size();
        auto post = std::make_unique<PostForm>(plain(), QStringList{"a=1"}, 60000);
        RequestOutcome outcome;
        outcome.listen(post.get());
        post->start();
        // The post needs the event loop, which qWaitFor runs. Once the request has arrived, the
        // post is waiting for a reply that never comes, the state in which it is to be abandoned.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() > before; }, 20000));
        // Exactly one: the connection of the case before must be closed by now.
        ASSERT_EQ(server.openConnections(), 1);

        if (c.end == End::Cancel) {
            post->cancel();
        } else if (c.end == End::Destroy) {
            post.reset();
        } else {
            // quit() has no effect before exec() runs, so it is queued and becomes the loop's
            // first work. The post object is still alive when exec() returns, so it is the
            // quitting, not the destructor, that must end it.
            QTimer::singleShot(0, [] { QCoreApplication::quit(); });
            QCoreApplication::exec();
        }
        // After End::Destroy the pointer is null and there is no post left to ask.
        if (post) {
            EXPECT_FALSE(post->isRunning());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 20000))
            << "the connection stays open";
        // The wait above handled events, so a report that was merely delayed would have been
        // counted by now.
        EXPECT_EQ(outcome.reports, 0);

        // Once abandoned, it is never made again.
        if (post) {
            // start() on a post that was cancelled or ended by the quit must do nothing.
            post->start();
            EXPECT_FALSE(post->isRunning());
        }
    }
}

// The post runs on the event loop: start() returns at once, and the test's
// own timer keeps firing while the reply is awaited.
TEST_F(PostFormTest, TheEventLoopRunsWhileThePostWaits)
{
    // The server holds its answer until the test's timer has fired a few
    // times, however fast or slow the machine is. The handler runs on the
    // server's thread under the server's lock, so the test learns of the
    // request from a flag of its own.
    const auto answer = std::make_shared<std::promise<void>>();
    // The flag is set on the server's thread and read on the test's, hence atomic. It is shared
    // because the server, a fixture member, keeps the handler longer than this function's
    // variables live.
    const auto arrived = std::make_shared<std::atomic<bool>>(false);
    // A promise gives out its future only once. The shared form can be copied along with the
    // handler and waited on again.
    server.setHandler([released = answer->get_future().share(), arrived](const LocalHttpServer::Request &) {
        *arrived = true;
        released.wait();
        return LocalHttpServer::Reply{.body = "late"};
    });
    bool answered = false;
    // set_value() throws when called a second time. The exchange lets the normal path and the
    // scope guard both call this, and only the first call releases the server.
    const auto letServerAnswer = [&] {
        if (!std::exchange(answered, true))
            answer->set_value();
    };
    // A failed assertion below must not leave the server's thread waiting.
    const auto answerOnExit = qScopeGuard(letServerAnswer);
    PostForm post(plain(), {"a=1"}, 60000);
    RequestOutcome outcome;
    outcome.listen(&post);
    int ticks = 0;
    int ticksBeforeTheReply = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        // After the report this count stands still, so later ticks cannot make up for a loop that
        // was blocked during the wait.
        if (outcome.reports == 0)
            ticksBeforeTheReply = ticks;
    });
    timer.start(10);
    post.start();
    EXPECT_TRUE(post.isRunning());
    EXPECT_EQ(outcome.reports, 0) << "start() only starts";
    // Both conditions need the event loop that qWaitFor runs: it drives the post until the request
    // has arrived, and the timer until it has fired at least four times.
    ASSERT_TRUE(QTest::qWaitFor([&] { return *arrived && ticks > 3; }, 30000))
        << "the timer fired while the post waited";
    // The handler is still blocked, so there can be no reply to report yet.
    EXPECT_EQ(outcome.reports, 0);
    letServerAnswer();
    outcome.wait();
    EXPECT_EQ(outcome.text, "late");
    EXPECT_GT(ticksBeforeTheReply, 3) << "the timer fired while the post waited";
    // The test runs on the application's main thread, so the ticks counted above came from the
    // same thread that started the post.
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
}

} // namespace
