// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/postform.h"
#include "support/httpserver.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace peelmark;
using peelmark::test::LocalHttpServer;

namespace {

TEST(EncodeFormFieldsTest, EncodesEachLineAsOnePair)
{
    struct Case {
        QStringList fields;
        QByteArray body;
        const char *reason;
    };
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
    EXPECT_EQ(DecodeReply("\x80 5", "text/plain; charset=windows-1252"), u"€ 5"_qs);
    EXPECT_EQ(DecodeReply("\xf0\xd2\xc9", "text/plain; charset=koi8-r"), u"При"_qs);
    EXPECT_EQ(DecodeReply(QByteArray("\xff\xfeo\0k\0", 6), "text/plain; charset=utf-16"), u"ok"_qs);
    EXPECT_EQ(DecodeReply("ok", "text/plain; charset=no-such-charset"), u"ok"_qs) << "unknown: UTF-8";
}

TEST(FormPostHeadersTest, SecurePathAddsConnectionCloseAndCharset)
{
    const QList<QByteArray> secure{"Connection: close", "Content-Type: application/x-www-form-urlencoded; charset=utf-8",
                                   "Expect:"};
    EXPECT_EQ(FormPostHeaders("https://tarnelo.example/php/check2.php"), secure);
    EXPECT_EQ(FormPostHeaders("HTTPS://tarnelo.example/php/check2.php"), secure);
    EXPECT_EQ(FormPostHeaders("http://tarnelo.example/php/check2.php"), QList<QByteArray>{"Expect:"});
    EXPECT_EQ(FormPostHeaders("httpsx"), QList<QByteArray>{"Expect:"});
}

class PostFormTest : public ::testing::Test
{
protected:
    QString plain(const QString &path = "/php/check2.php") const { return "http://" + server.host() + path; }
    LocalHttpServer server;
};

TEST_F(PostFormTest, PlainPathSendsTheFormAndReturnsTheReply)
{
    server.setReply({.body = "<version>2.5</version>"});
    const QString reply = PostForm(plain(), {"cmd=check", "feedback=a&b=c+d\r\nü", "skipped"}, 3000);

    EXPECT_EQ(reply, "<version>2.5</version>");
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
    const QString text(5000, QLatin1Char('x'));
    server.setReply({.body = "ok"});
    EXPECT_EQ(PostForm(plain(), {"feedback=" + text}, 3000), "ok");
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
    int handshakes = 0;
    for (const Case &c : cases) {
        if (c.secure) {
            EXPECT_THROW(PostForm(c.scheme + address, {"a=1"}, 3000), PostFormError) << qPrintable(c.scheme);
            ++handshakes;
        } else {
            EXPECT_EQ(PostForm(c.scheme + address, {"a=1"}, 3000), "plain") << qPrintable(c.scheme);
        }
        EXPECT_EQ(server.tlsAttempts(), handshakes) << qPrintable(c.scheme);
    }
}

TEST_F(PostFormTest, OtherSchemesAreNotFetched)
{
    EXPECT_THROW(PostForm("file:///etc/hostname", {"a=1"}, 3000), PostFormError);
    EXPECT_THROW(PostForm("ftp://" + server.host() + "/", {"a=1"}, 3000), PostFormError);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PostFormTest, FailedSecureAttemptThenPlainRetryGivesThePlainReply)
{
    server.setReply({.body = "<result>1</result>"});
    const QString address = server.host() + "/php/feedback.php";
    QString secureMessage;
    const QString reply = PostToService(address, {"cmd=feedback"}, 3000, {}, [&](const std::exception &error) {
        secureMessage = QString::fromUtf8(error.what());
    });
    EXPECT_FALSE(secureMessage.isEmpty()) << "the client's message comes with the error";
    EXPECT_EQ(reply, "<result>1</result>");
    EXPECT_EQ(server.requests().size(), 1);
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
    for (const Case &c : cases) {
        server.setReply(c.reply);
        EXPECT_EQ(PostForm(plain(), {"a=1"}, 3000), c.expected) << c.reason;
    }
}

TEST_F(PostFormTest, ServerThatNeverAnswersTimesOut)
{
    server.setReply({.silent = true});
    QElapsedTimer clock;
    clock.start();
    try {
        PostForm(plain(), {"a=1"}, 300);
        FAIL() << "a silent server must not give a reply";
    } catch (const PostFormError &error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf("timed out", 0, Qt::CaseInsensitive), -1) << error.what();
    }
    // The bound is the time-out, not the test's own time limit.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(server.requests().size(), 1) << "the request arrived in full";
}

TEST_F(PostFormTest, ClosedPortFailsWithTheClientsMessage)
{
    try {
        PostForm("http://127.0.0.1:9/php/check2.php", {"a=1"}, 3000);
        FAIL() << "nothing listens there";
    } catch (const PostFormError &error) {
        EXPECT_GT(std::strlen(error.what()), 0u);
    }
}

TEST_F(PostFormTest, StopRequestEndsTheWaitAtOnce)
{
    server.setReply({.silent = true});
    std::stop_source stop;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stop.request_stop();
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(PostForm(plain(), {"a=1"}, 60000, stop.get_token()), PostFormError);
    EXPECT_LT(clock.elapsed(), 10000) << "far below the 60 s time-out";
    stopper.join();

    // Once stopped, no further request goes out.
    const qsizetype before = server.requests().size();
    EXPECT_THROW(PostForm(plain(), {"a=1"}, 3000, stop.get_token()), PostFormError);
    EXPECT_EQ(server.requests().size(), before);
}

} // namespace

namespace {

// Servers that would hold a request without end, or fill the memory: each
// request ends by its whole deadline (both attempts' time-outs and a second),
// and a stop ends it at once.
TEST_F(PostFormTest, HostileServersEndByTheDeadlineOrAStop)
{
    constexpr int kTimeoutMs = 1000;
    const struct {
        const char *why;
        LocalHttpServer::Reply reply;
        const char *message;
    } cases[] = {
        {"a byte every 100 ms restarts the idle time-out", {.body = QByteArray(1000, 'x'), .trickleMs = 100},
         "timed out"},
        {"a 10 MB reply", {.body = QByteArray(10 << 20, 'x')}, "larger than 64 KiB"},
        {"no answer at all", {.silent = true}, "timed out"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        server.setReply(c.reply);
        QElapsedTimer clock;
        clock.start();
        try {
            PostToService(server.host() + "/php/check2.php", {"a=1"}, kTimeoutMs);
            ADD_FAILURE() << "gave a reply";
        } catch (const PostFormError &error) {
            EXPECT_NE(QString::fromUtf8(error.what()).indexOf(c.message, 0, Qt::CaseInsensitive), -1) << error.what();
        }
        // The deadline, with room for a loaded machine.
        EXPECT_LT(clock.elapsed(), ServiceDeadline(kTimeoutMs).count() + 1500);

        std::stop_source stop;
        std::thread stopper([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
        clock.restart();
        EXPECT_THROW(PostToService(server.host() + "/php/check2.php", {"a=1"}, 60000, stop.get_token()),
                     PostFormError);
        const qint64 stoppedAfter = clock.elapsed();
        stopper.join();
        EXPECT_LT(stoppedAfter, 300 + 500) << "ends within half a second of the stop";
    }
}

} // namespace
