// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/feedbackrequest.h"

#include "support/httpserver.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace peelmark;
using peelmark::test::LocalHttpServer;

namespace {

TEST(FeedbackRequestTest, TriesSecureThenPlain)
{
    // The address handed over below has no scheme, so PostFeedback itself chooses the order: one
    // handshake is counted first, then one request arrives over plain HTTP.
    LocalHttpServer server;
    server.setReply({.body = "OK"});
    // The server refuses every TLS handshake: the secure attempt fails and the
    // plain one brings the reply.
    EXPECT_EQ(PostFeedback(server.host() + "/php/feedback.php", {"cmd=feedback"}), "OK");
    EXPECT_EQ(server.tlsAttempts(), 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().target, "/php/feedback.php");

    // Nothing is expected to listen on loopback port 9, so both connections are refused.
    EXPECT_EQ(PostFeedback("127.0.0.1:9/php/feedback.php", {"cmd=feedback"}), "")
        << "both attempts fail: an empty reply, no error";
}

TEST(FeedbackRequestTest, StopEndsTheWaitAtOnce)
{
    LocalHttpServer server;
    server.setReply({.silent = true});
    std::stop_source stop;
    // The start value tells a reply that was never assigned from one that came back empty.
    QString reply = "unset";
    QElapsedTimer clock;
    std::thread request([&] { reply = PostFeedback(server.host() + "/php/feedback.php", {"cmd=feedback"}, stop.get_token()); });
    clock.start();
    // Stopping makes sense only once the request is waiting for its answer. The 10 s bound ends
    // the loop if it never arrives.
    while (server.requests().isEmpty() && clock.elapsed() < 10000)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(server.requests().size(), 1) << "the plain request waits for its answer";
    // From here the clock measures only the time from the stop to the end of the thread.
    clock.restart();
    stop.request_stop();
    // The thread writes reply, so it must be joined before reply is read.
    request.join();
    EXPECT_LT(clock.elapsed(), 1000) << "not the 3 s time-out";
    EXPECT_EQ(reply, "") << "a stopped request is an undelivered one";
}

} // namespace
