// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/servicerequest.h"

#include "online/requestoutcome.h"
#include "support/httpserver.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

using namespace peelmark;
using peelmark::test::LocalHttpServer;
using peelmark::test::RequestOutcome;

namespace {

TEST(ServiceRequestTest, TriesSecureThenPlain)
{
    LocalHttpServer server;
    server.setReply({.body = "OK"});
    // The server refuses every TLS handshake: the secure attempt fails and the
    // plain one brings the reply.
    ServiceRequest request(server.host() + "/php/feedback.php", {"cmd=feedback"}, kFeedbackTimeoutMs);
    const RequestOutcome outcome = test::Run(request);
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.text, "OK");
    EXPECT_EQ(outcome.secureFailures.size(), 1);
    EXPECT_EQ(server.tlsAttempts(), 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/php/feedback.php");

    ServiceRequest unreachable("127.0.0.1:9/php/feedback.php", {"cmd=feedback"}, kFeedbackTimeoutMs);
    const RequestOutcome failed = test::Run(unreachable);
    EXPECT_FALSE(failed.finished) << "both attempts fail";
    EXPECT_EQ(failed.reports, 1);
    EXPECT_EQ(failed.secureFailures.size(), 1);
    EXPECT_FALSE(failed.text.isEmpty()) << "the plain attempt's message";
}

TEST(ServiceRequestTest, FailedSecureAttemptThenPlainRetryGivesThePlainReply)
{
    LocalHttpServer server;
    server.setReply({.body = "<result>1</result>"});
    ServiceRequest request(server.host() + "/php/feedback.php", {"cmd=feedback"}, 3000);
    const RequestOutcome outcome = test::Run(request);
    ASSERT_EQ(outcome.secureFailures.size(), 1);
    EXPECT_FALSE(outcome.secureFailures.first().isEmpty()) << "the client's message comes with the error";
    EXPECT_EQ(outcome.text, "<result>1</result>");
    EXPECT_EQ(server.requests().size(), 1);
}

// Cancelled while the plain attempt waits: the connection closes at once, and
// nothing is reported, not even once the request's whole deadline has passed.
TEST(ServiceRequestTest, CancelAbandonsAWaitingRequestAndNothingIsReportedAfterwards)
{
    constexpr int kTimeoutMs = 1000;
    LocalHttpServer server;
    server.setReply({.silent = true});
    ServiceRequest request(server.host() + "/php/feedback.php", {"cmd=feedback"}, kTimeoutMs);
    RequestOutcome outcome;
    outcome.listen(&request);
    request.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 20000));
    ASSERT_EQ(outcome.secureFailures.size(), 1) << "the plain request is waiting for its answer";
    ASSERT_TRUE(request.isRunning());

    request.cancel();
    EXPECT_FALSE(request.isRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.openConnections() == 0; }, 20000));
    QTest::qWait(int(ServiceDeadline(kTimeoutMs).count()) + 500);
    EXPECT_EQ(outcome.reports, 0);
    EXPECT_EQ(outcome.secureFailures.size(), 1);
    EXPECT_EQ(server.requests().size(), 1) << "no attempt after the cancel";
}

TEST(ServiceRequestTest, AbandoningItFromTheSecureFailureMakesNoPlainAttempt)
{
    LocalHttpServer server;
    server.setReply({.body = "OK"});
    ServiceRequest request(server.host() + "/php/feedback.php", {"cmd=feedback"}, 3000);
    RequestOutcome outcome;
    outcome.listen(&request);
    QObject::connect(&request, &ServiceRequest::secureFailed, &request, &ServiceRequest::cancel);
    request.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome.secureFailures.isEmpty(); }, 20000));
    EXPECT_FALSE(request.isRunning());
    EXPECT_EQ(outcome.reports, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A server that trickles a byte every 100 ms never lets the idle time-out
// pass: only the whole deadline ends the request, with its own message.
TEST(ServiceRequestTest, TheDeadlineEndsATricklingServer)
{
    LocalHttpServer server;
    server.setReply({.body = QByteArray(1000, 'x'), .trickleMs = 100});
    ServiceRequest request(server.host() + "/php/check2.php", {"a=1"}, 1000);
    const RequestOutcome outcome = test::Run(request);
    EXPECT_FALSE(outcome.finished);
    EXPECT_TRUE(outcome.text.contains("did not come in time")) << qPrintable(outcome.text);
    EXPECT_EQ(server.requests().size(), 1);
}

// Servers that would hold a request without end, or fill the memory: each
// request ends by its whole deadline (both attempts' time-outs and a second),
// and a cancel ends it at once.
TEST(ServiceRequestTest, HostileServersEndByTheDeadlineOrACancel)
{
    constexpr int kTimeoutMs = 1000;
    LocalHttpServer server;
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
        {
            ServiceRequest request(server.host() + "/php/check2.php", {"a=1"}, kTimeoutMs);
            const RequestOutcome outcome = test::Run(request);
            EXPECT_FALSE(outcome.finished) << "gave a reply";
            EXPECT_NE(outcome.text.indexOf(c.message, 0, Qt::CaseInsensitive), -1) << qPrintable(outcome.text);
        }
        // The deadline, with room for a loaded machine.
        EXPECT_LT(clock.elapsed(), ServiceDeadline(kTimeoutMs).count() + 1500);

        ServiceRequest request(server.host() + "/php/check2.php", {"a=1"}, 60000);
        RequestOutcome outcome;
        outcome.listen(&request);
        qint64 cancelledAt = -1;
        QTimer::singleShot(300, &request, [&] {
            cancelledAt = clock.elapsed();
            request.cancel();
        });
        clock.restart();
        request.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !request.isRunning(); }, 20000));
        const qint64 stoppedAfter = clock.elapsed();
        // The reply limit may end it before the cancel comes.
        EXPECT_EQ(outcome.reports, cancelledAt >= 0 ? 0 : 1) << "a cancelled request reports nothing";
        EXPECT_LT(stoppedAfter, 300 + 500) << "ends within half a second of the cancel";
    }
}

} // namespace
