// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "online/checker.h"
#include "online/checkplan.h"
#include "online/checkreply.h"
#include "online/checkstate.h"
#include "online/updatestore.h"
#include "settings/identity.h"
#include "support/httpserver.h"
#include "support/updatestorefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtCore/qtestsupport_core.h>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using namespace peelmark;
using peelmark::test::LocalHttpServer;

namespace {

// A reply that announces `version`, in the service's line layout.
QByteArray ServiceReply(const QByteArray &version, const QByteArray &url = "https://tarnelo.example/download/",
                        const QByteArray &result = "1")
{
    return "<version>" + version + "</version>\r\n<url>" + url + "</url>\r\n<notes></notes>\r\n<result>" + result
           + "</result>\r\n";
}

TEST(CheckReplyTest, ReadsTagLinesByPosition)
{
    // Mixes the three line ends, CR LF, CR and LF. The "x" fills the place of the notes line so
    // that the result stays at position 3, and the final LF does not add an empty fifth line.
    const QStringList lines = SplitReplyLines("<version>2.5</version>\r\n<url>u</url>\rx\n<result>0</result>\n");
    EXPECT_EQ(lines, QStringList({"<version>2.5</version>", "<url>u</url>", "x", "<result>0</result>"}));
    EXPECT_EQ(ReadTagValue(lines, 0, "version"), "2.5");
    EXPECT_EQ(ReadTagValue(lines, 1, "URL"), "u") << "the tag name is lower-cased";
    EXPECT_EQ(ReadTagValue(lines, 3, "result"), "0");
    EXPECT_EQ(ReadTagValue(lines, 4, "result"), "") << "a missing line";

    struct Case {
        QString line;
        QString value;
        const char *reason;
    };
    // The line must begin with exactly <url> and end with exactly </url>. A mismatch gives the
    // same empty string as an empty value, so callers cannot tell the two apart.
    const Case cases[] = {
        {"<url></url>", "", "empty value"},
        {"<url>a</url> ", "", "trailing blank: does not end with the tag"},
        {" <url>a</url>", "", "leading blank"},
        {"<URL>a</URL>", "", "tags compared with case"},
        {"<url>a<b>c</b></url>", "a<b>c</b>", "everything between the tags"},
        {"<url>", "", "one tag only"},
        {"<result>1</result>", "", "another tag"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReadTagValue(c.line, "url"), c.value) << c.reason;
}

TEST(CheckReplyTest, AnyOtherNumericVersionCounts)
{
    struct Case {
        QString running;
        QString announced;
        bool offered;
        const char *reason;
    };
    // The rule is "different", not "newer", so 1.0 is offered to a running 2.1. In the overflow
    // row 99999 alone would fit into 32 bits, but 9999999999, the digits without the dot, does
    // not.
    const Case cases[] = {
        {"2.9", "2.10", true, "newer, though it sorts lower as text"},
        {"2.1", "1.0", true, "older versions count too"},
        {"2.4", "2.4", false, "the running version"},
        {"2.1", "2.1 beta", false, "letters and a space"},
        {"2.1", "", false, "empty"},
        {"2.1", "...", false, "dots only"},
        {"2.1", "99999.99999", false, "too large for 32 bits"},
        {"2.1", "2.1.0.5", true, "more parts"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnnouncesOtherVersion(c.announced, c.running), c.offered) << c.reason;
}

TEST(CheckStateTest, ErrorRecordKeepsMessagesApart)
{
    TCheckState state;
    state.RecordCheckError("  \r\n ");
    EXPECT_FALSE(state.CheckFailed()) << "a blank message records nothing";
    state.RecordCheckError(" first ");
    state.RecordCheckError("second");
    EXPECT_TRUE(state.CheckFailed());
    // The separator stands only between two messages. The blank message before them must leave
    // neither text nor separator behind, or the record would start with CRs.
    EXPECT_EQ(state.CheckErrorText, " first \r\rsecond") << "kept untrimmed, two CRs apart";
    state.ClearCheckErrors();
    EXPECT_FALSE(state.CheckFailed());
    EXPECT_TRUE(state.CheckErrorText.isEmpty());
}

// Runs the checker against a local server, with its store in a temporary folder and a fixed date.
// Checks within one test share that store, so they act like successive starts of the program; a
// row that needs a first run has to delete the store file.
class CheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Version and title are globals, and a test below changes the version, so they are set
        // anew for each test.
        AppVersion = "2.4";
        AppTitle = "TARNELO - Peelmark";
        server.setReply({.body = ServiceReply("2.5")});
    }
    CheckSeams seams() const
    {
        CheckSeams seams;
        // The lambdas read the fixture's members when the checker calls them, so a test can change
        // the date or its format between checks. They hold a plain this pointer and must not be
        // used after the fixture is gone.
        seams.currentDate = [this] { return today; };
        seams.shortDate = [this](const QDate &date) { return date.toString(dateFormat); };
        seams.storeFile = storeFile();
        seams.machineGuid = [] { return QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"); };
        // The host includes the server's port, so both the secure and the plain attempt reach the
        // local server.
        seams.serviceHost = server.host();
        return seams;
    }

    // One start of the program: one check, waited for.
    void runCheck() { runCheck(seams()); }
    // Runs one check to its end and puts its report into result, which is replaced only when a
    // report arrived.
    void runCheck(const CheckSeams &with)
    {
        TChecker checker(with);
        std::optional<TCheckState> found;
        // Connected before start(), whose first steps run at once, so that a check ending without
        // a request cannot report unheard. The optional tells "no report yet" from a report with
        // default values.
        QObject::connect(&checker, &TChecker::checked, [&found](const TCheckState &state) { found = state; });
        checker.start();
        ASSERT_TRUE(QTest::qWaitFor([&found] { return found.has_value(); }, 60000)) << "the check never ended";
        EXPECT_TRUE(checker.isFinished());
        result = *found;
    }

    QString storeFile() const { return folder.filePath("Peelmark.conf"); }
    QString stored(const QString &key) const
    {
        return test::StoredUpdateSetting(storeFile(), key);
    }
    void store(const QString &key, const QString &value)
    {
        test::StoreUpdateSetting(storeFile(), key, value);
    }
    QUrlQuery lastRequest() const
    {
        const QByteArray body = server.requests().last().body;
        // Form data writes a blank as '+', which QUrlQuery would leave as it is, so the plus signs
        // are turned into blanks before parsing. A real plus arrives as %2B and is not touched. At
        // least one request must have been received, since last() needs an entry.
        return QUrlQuery(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
    }

    QTemporaryDir folder;
    LocalHttpServer server;
    // The day is greater than 12, so month and day cannot be mistaken for each other in either
    // date format used here.
    QDate today{2026, 12, 16};
    QString dateFormat = "MM/dd/yyyy";
    TCheckState result;
};

TEST_F(CheckerTest, FirstRunSendsTheFieldsInOrder)
{
    runCheck();

    // Only the plain request is listed here; the failed secure attempt is counted by tlsAttempts()
    // alone.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.tlsAttempts(), 1) << "the secure address is tried first";
    const LocalHttpServer::Request request = server.requests().first();
    EXPECT_EQ(request.target, "/php/check2.php");
    const QList<QPair<QString, QString>> fields = lastRequest().queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto &[name, value] : fields)
        names << name;
    // The list compares the order as well as the names, so a field that is added, dropped or moved
    // fails here.
    EXPECT_EQ(names, QStringList({"cmd", "appname", "version", "os", "local", "guid", "howmany"}));
    const QUrlQuery query = lastRequest();
    EXPECT_EQ(query.queryItemValue("cmd"), "check");
    EXPECT_EQ(query.queryItemValue("appname", QUrl::FullyDecoded), "TARNELO - Peelmark");
    EXPECT_EQ(query.queryItemValue("version"), "2.4");
    EXPECT_TRUE(query.queryItemValue("os", QUrl::FullyDecoded).contains("(Version "));
    EXPECT_EQ(query.queryItemValue("guid"), "0f8fad5b-d9cb-469f-a165-70867728950e");
    // A store without a counter counts as 0, and this start makes it 1.
    EXPECT_EQ(query.queryItemValue("howmany"), "1");

    EXPECT_EQ(stored("HowMany"), "1");
    EXPECT_EQ(stored("InstalledVersion"), "2.4");
    EXPECT_EQ(stored("LastUpdateCheck"), "12/16/2026");
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
    EXPECT_TRUE(result.NewVersionFound);
    EXPECT_EQ(result.AnnouncedVersion, "2.5");
    // The default reply names tarnelo.example while the service here is the local server, so the
    // address from the reply is not kept.
    EXPECT_EQ(result.DownloadAddress, QString("http://" + server.host()))
        << "a plain reply naming another host leads to the service's home page";
    EXPECT_FALSE(result.CheckFailed()) << "the plain answer clears the secure attempt's error";
}

TEST(CheckReplyTest, APlainReplyKeepsOnlyTheServicesOwnDownloadAddress)
{
    struct Case {
        QString address;
        QString kept;
        const char *reason;
    };
    // The home page is built from the service host with its port, and it replaces an address that
    // is refused.
    const QString home = "http://tarnelo.example:8080";
    // The host name alone is compared, without its port and ignoring case, so port 4443 is kept
    // for a service on 8080. An '@' is refused even when the host behind it is the right one. An
    // empty address stays empty and does not become the home page.
    const Case cases[] = {
        {"https://tarnelo.example/download/", "https://tarnelo.example/download/", "own host, secure"},
        {"http://tarnelo.example:8080/get/", "http://tarnelo.example:8080/get/", "own host and port"},
        {"https://TARNELO.example:4443/get/", "https://TARNELO.example:4443/get/", "own host, another port and case"},
        {"", "", "none named: the popup falls back by itself"},
        {"https://elsewhere.example/download/", home, "another host"},
        {"https://tarnelo.example.elsewhere.example/", home, "the own name as a prefix of another"},
        {"https://download.tarnelo.example/", home, "a subdomain is another host"},
        {"https://tarnelo.example@elsewhere.example/", home, "the own name as a user name"},
        {"https://someone@tarnelo.example/", home, "any user name"},
        {"http://@tarnelo.example:81?xz", home, "an empty user name still has its '@'"},
        {"http://elsewhere.example\\@tarnelo.example/", home, "a backslash some browsers read as a slash"},
        {"ftp://tarnelo.example/get/", home, "not a web address"},
        {"tarnelo.example/get/", home, "no scheme"},
        {"javascript:alert(1)", home, "a script"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlainReplyDownloadAddress(c.address, "tarnelo.example:8080"), c.kept) << c.reason;
}

TEST_F(CheckerTest, APlainReplyLeadsOnlyToTheServicesOwnHost)
{
    // The local server speaks plain HTTP only: every reply here comes by the
    // plain path after the secure attempt failed.
    const QString port = server.host().section(':', 1);
    struct Case {
        QString address;
        QString expected;
        const char *reason;
    };
    // The rows repeat the rule of the table above through a whole check, to show that the checker
    // applies it to a reply it received.
    const Case cases[] = {
        {"https://elsewhere.example/download/", "http://" + server.host(), "another host: the home page"},
        {"http://127.0.0.1:" + port + "/get/", "http://127.0.0.1:" + port + "/get/", "own host: kept"},
        {"https://127.0.0.1/get/", "https://127.0.0.1/get/", "own host name on another port: kept"},
    };
    for (const Case &c : cases) {
        // Makes each row a first run, so the count of requests for the day cannot influence the
        // popup.
        QFile::remove(storeFile());
        server.setReply({.body = ServiceReply("2.5", c.address.toUtf8())});
        runCheck();
        EXPECT_GE(server.tlsAttempts(), 1) << c.reason;
        EXPECT_FALSE(result.CheckFailed()) << c.reason;
        EXPECT_TRUE(result.NewVersionFound) << c.reason;
        EXPECT_EQ(result.DownloadAddress, c.expected) << c.reason;
    }
}

TEST_F(CheckerTest, UsageCounterCountsStartsOfOneVersion)
{
    struct Case {
        QString installed;
        QString howMany;
        QString sent;
        const char *reason;
    };
    const Case cases[] = {
        {"2.4", "7", "8", "same version: one more"},
        {"2.3", "7", "1", "a new version starts again"},
        {"2.4", "-3", "1", "negative counts as 0"},
        {"2.4", "many", "1", "not a number: the default 0"},
    };
    // Only the version and the counter are set again; the day's request count keeps growing. The
    // four rows stay within the five requests a day. A sixth row would send nothing, and
    // lastRequest() would then show the request of the row before.
    for (const Case &c : cases) {
        store("InstalledVersion", c.installed);
        store("HowMany", c.howMany);
        runCheck();
        EXPECT_EQ(lastRequest().queryItemValue("howmany"), c.sent) << c.reason;
        // The number sent and the number stored must agree: the start is counted before the
        // request is built, so 7 becomes 8 in both places.
        EXPECT_EQ(stored("HowMany"), c.sent) << c.reason;
        EXPECT_EQ(result.HowMany, c.sent.toInt()) << c.reason;
    }
}

TEST_F(CheckerTest, NotificationsOffSendsNothing)
{
    store("ShowUpdate", "0");
    // A date other than today's would begin a new count if the check asked the service. That date
    // and count stay as stored shows that a check without a request leaves them alone.
    store("LastUpdateCheck", "01/02/2026");
    store("LastUpdateCheckCount", "2");
    store("HowMany", "4");
    store("InstalledVersion", "2.4");
    runCheck();

    EXPECT_TRUE(server.requests().isEmpty());
    // The secure attempt would not show in requests(), so it has to be ruled out separately.
    EXPECT_EQ(server.tlsAttempts(), 0);
    EXPECT_EQ(result.ShowUpdate, 0);
    EXPECT_FALSE(result.NewVersionFound);
    EXPECT_EQ(stored("HowMany"), "5") << "every start counts";
    EXPECT_EQ(stored("InstalledVersion"), "2.4");
    EXPECT_EQ(stored("LastUpdateCheck"), "01/02/2026");
    EXPECT_EQ(stored("LastUpdateCheckCount"), "2");
}

TEST_F(CheckerTest, DailyLimits)
{
    // Seven starts on one day, then one on the next.
    const struct {
        bool sends;
        // Two limits apply within one day: the first three starts may show the popup, the fourth
        // and fifth still ask but show nothing, and from the sixth on nothing is sent.
        bool popup;
    } starts[] = {{true, true}, {true, true}, {true, true}, {true, false}, {true, false}, {false, false}, {false, false}};
    for (size_t i = 0; i < std::size(starts); ++i) {
        // The server keeps its requests over the whole test, so each start is judged by the
        // difference.
        const qsizetype before = server.requests().size();
        runCheck();
        EXPECT_EQ(server.requests().size() - before, starts[i].sends ? 1 : 0) << "start " << i + 1;
        EXPECT_EQ(result.NewVersionFound, starts[i].popup) << "start " << i + 1;
        // The count covers requests, not starts: it goes from 1 to 5 and stays at 5 for the sixth
        // and seventh start.
        EXPECT_EQ(stored("LastUpdateCheckCount"), QString::number(std::min<int>(i + 1, 5))) << "start " << i + 1;
    }
    // The usage counter is not bound by the daily limit and also counts the two starts that sent
    // nothing.
    EXPECT_EQ(stored("HowMany"), "7");

    // The date seam reads this member at each call, so the next check sees the new day without a
    // new fixture.
    today = today.addDays(1);
    runCheck();
    EXPECT_TRUE(result.NewVersionFound);
    EXPECT_EQ(stored("LastUpdateCheck"), "12/17/2026");
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
}

TEST_F(CheckerTest, ChangedDateFormatIsANewDay)
{
    store("LastUpdateCheck", "12/16/2026");
    store("LastUpdateCheckCount", "5");
    // The day is the same but its text is not: "12/16/2026" differs from "16.12.2026". Dates are
    // compared as text, so the used-up count of 5 no longer applies and counting starts at 1.
    dateFormat = "dd.MM.yyyy";
    runCheck();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(result.NewVersionFound);
    EXPECT_EQ(stored("LastUpdateCheck"), "16.12.2026");
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
}

TEST_F(CheckerTest, AnnouncedVersionDecidesThePopup)
{
    struct Case {
        QString running;
        QByteArray announced;
        bool popup;
    };
    const Case cases[] = {
        {"2.9", "2.10", true}, {"2.1", "1.0", true}, {"2.4", "2.4", false}, {"2.1", "2.1 beta", false}, {"2.1", "", false},
    };
    for (const Case &c : cases) {
        // Without this the last two rows would be the fourth and fifth start of the day, which
        // show no popup whatever the version is.
        QFile::remove(storeFile());
        AppVersion = c.running;
        server.setReply({.body = ServiceReply(c.announced)});
        runCheck();
        EXPECT_EQ(result.NewVersionFound, c.popup) << c.announced.constData();
        // The text is kept even when it is no usable version: "2.1 beta" is stored in full
        // although it brings no popup.
        EXPECT_EQ(result.AnnouncedVersion, QString::fromUtf8(c.announced)) << "kept as received";
        EXPECT_FALSE(result.CheckFailed());
    }
}

TEST_F(CheckerTest, InvalidRepliesAreRecordedAndNotRead)
{
    struct Case {
        QByteArray reply;
        const char *reason;
    };
    // Rows with an intact version line would announce 2.5 if the reply were read in spite of the
    // fault, so the empty AnnouncedVersion below shows that validation comes before reading.
    const Case cases[] = {
        {"<version>2.5</version>\r\n<url>https://x/</url>\r\n<notes></notes>\r\n", "three lines: no result line"},
        {"ERROR: unknown application\r\n" + ServiceReply("2.5").mid(23), "begins with ERROR"},
        {ServiceReply("2.5", "https://x/", "2"), "result neither 0 nor 1"},
        {ServiceReply("2.5", "https://x/", "1").replace("<result>", "<Result>"), "result tag in another case"},
        {"", "empty reply"},
    };
    for (const Case &c : cases) {
        // A fresh store keeps the daily popup limit out of the later rows, where it would also
        // give no popup and hide a reply that was wrongly accepted.
        QFile::remove(storeFile());
        server.setReply({.body = c.reply});
        runCheck();
        EXPECT_TRUE(result.CheckFailed()) << c.reason;
        // The whole text is compared: the secure attempt's error is already cleared by the plain
        // answer, and only the complaint about its content remains.
        EXPECT_EQ(result.CheckErrorText, "INVALIDSERVERRESPONSE") << c.reason;
        EXPECT_FALSE(result.NewVersionFound) << c.reason;
        EXPECT_TRUE(result.AnnouncedVersion.isEmpty()) << c.reason;
    }
}

TEST_F(CheckerTest, ResultZeroIsAValidReply)
{
    // The result line must be 0 or 1 to be valid, but it does not decide the popup; the version
    // does. The empty address is passed on as empty, not replaced by the home page.
    server.setReply({.body = ServiceReply("2.5", "", "0")});
    runCheck();
    EXPECT_FALSE(result.CheckFailed());
    EXPECT_TRUE(result.NewVersionFound);
    EXPECT_TRUE(result.DownloadAddress.isEmpty());
}

TEST_F(CheckerTest, ShowUpdateTwoSendsButNeverShows)
{
    // The setting is compared with more than zero and non-zero in mind: 0 stops the request, while
    // 2 lets it go out and holds back only the popup. The reply is still read, as the announced
    // version shows.
    store("ShowUpdate", "2");
    runCheck();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(result.ShowUpdate, 2);
    EXPECT_FALSE(result.NewVersionFound);
    EXPECT_EQ(result.AnnouncedVersion, "2.5");
}

TEST_F(CheckerTest, PlainSuccessForgetsEveryEarlierError)
{
    CheckSeams withoutGuid = seams();
    // The exception must not end the check. It leaves an error behind, and the failing secure
    // attempt adds another; the plain success then has to clear both, not just the latest.
    withoutGuid.machineGuid = []() -> QString { throw std::runtime_error("no id"); };
    runCheck(withoutGuid);

    EXPECT_EQ(lastRequest().queryItemValue("guid"), "") << "sent with an empty identifier";
    EXPECT_FALSE(result.CheckFailed());
    EXPECT_TRUE(result.CheckErrorText.isEmpty());
    EXPECT_TRUE(result.NewVersionFound) << "the plain reply is read";
}

TEST_F(CheckerTest, BothAttemptsFailingIsRecordedSilently)
{
    CheckSeams unreachable = seams();
    // Relies on nothing listening on this local port, so that the secure and the plain attempt
    // both fail.
    unreachable.serviceHost = "127.0.0.1:9";
    runCheck(unreachable);

    EXPECT_TRUE(result.CheckFailed());
    EXPECT_TRUE(result.CheckErrorText.startsWith("HTTPS Response:\r")) << qPrintable(result.CheckErrorText);
    // The two CRs are the separator of RecordCheckError, so both attempts are on record, the
    // secure one first.
    EXPECT_TRUE(result.CheckErrorText.contains("\r\rHTTP Response:\r")) << qPrintable(result.CheckErrorText);
    EXPECT_FALSE(result.NewVersionFound);
    // The day's count is written before the request goes out and is not taken back on failure, so
    // repeated failures also use up the five requests.
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1") << "the attempt counts for the day";
}

TEST_F(CheckerTest, AStoreThatCannotBeReadSendsNothing)
{
    // The store may say "no notifications" or hold the day's count: unread,
    // neither can be kept to.
    const struct {
        const char *why;
        // The steps are stored as functions and run inside the loop, after the cleaning; run
        // earlier, their files would be deleted again.
        std::function<void()> spoil;
    } cases[] = {
        {"notifications off, and a line that breaks the format",
         [this] {
             QFile file(storeFile());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[Settings]\nShowUpdate=0\n[broken\n");
         }},
        {"a folder where the file should be", [this] { ASSERT_TRUE(QDir(folder.path()).mkdir("Peelmark.conf")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // One row leaves a file and the other a folder of the same name. Each of the two calls
        // removes one kind and does nothing for the other.
        QDir(storeFile()).removeRecursively();
        QFile::remove(storeFile());
        c.spoil();
        runCheck();
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(server.tlsAttempts(), 0);
        // The report carries no store and names the file in StoreProblem, so a receiver must test
        // Store before using it.
        EXPECT_EQ(result.Store, nullptr);
        EXPECT_TRUE(result.StoreProblem.contains("Peelmark.conf")) << qPrintable(result.StoreProblem);
    }
}

TEST_F(CheckerTest, AnOversizedReplyIsAFailedCheck)
{
    // A valid reply followed by 10 << 20 = 10485760 line feeds. The useful lines come first, so a
    // checker that cut the reply at its limit and read the rest would find version 2.5.
    server.setReply({.body = ServiceReply("2.5") + QByteArray(10 << 20, '\n')});
    runCheck();
    EXPECT_TRUE(result.CheckFailed());
    EXPECT_TRUE(result.CheckErrorText.contains("64 KiB")) << qPrintable(result.CheckErrorText);
    EXPECT_FALSE(result.NewVersionFound);
}

TEST_F(CheckerTest, StoppingAbandonsTheRequestAtOnce)
{
    // The server takes the request and does not answer, which keeps the check waiting until it is
    // stopped.
    server.setReply({.silent = true});
    TChecker checker(seams());
    std::optional<TCheckState> delivered;
    int deliveries = 0;
    QObject::connect(&checker, &TChecker::checked, &checker, [&](const TCheckState &found) {
        delivered = found;
        ++deliveries;
    });
    checker.start();
    // The server lists plain requests only, so once one is there the secure attempt is over and
    // the check waits for its second answer.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !server.requests().isEmpty(); }, 20000));
    ASSERT_EQ(server.requests().size(), 1) << "the plain request is waiting for its answer";

    QElapsedTimer clock;
    clock.start();
    // stop() does its work before it returns: the checks below expect a finished checker and a
    // delivered report without running the event loop in between.
    checker.stop();
    EXPECT_LT(clock.elapsed(), 5000) << "not the 10 s time-out";
    EXPECT_TRUE(checker.isFinished());
    ASSERT_TRUE(delivered.has_value()) << "a stopped check still reports";
    EXPECT_TRUE(delivered->CheckErrorText.contains("HTTP Response:\r")) << qPrintable(delivered->CheckErrorText);
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.openConnections() == 0; }, 20000))
        << "the request's connection closes";
    // Counted only after the wait for the closed connection, which runs the event loop; a late
    // second report from the aborted request would have arrived by then.
    EXPECT_EQ(deliveries, 1);
}

// The steps before the request run at once, on the caller's thread: when
// start() returns, the store already counts the request that waits.
TEST_F(CheckerTest, TheStoreIsWrittenBeforeTheRequestWaitsAndNothingAfterAnAbandon)
{
    server.setReply({.silent = true});
    // Held by pointer so that the checker can be destroyed in the middle of a request.
    auto checker = std::make_unique<TChecker>(seams());
    int deliveries = 0;
    QObject::connect(checker.get(), &TChecker::checked, checker.get(), [&deliveries] { ++deliveries; });
    checker->start();
    EXPECT_TRUE(checker->isStarted());
    EXPECT_FALSE(checker->isFinished());
    // No event loop has run since start(), so these values can only have been written inside that
    // call.
    EXPECT_EQ(stored("HowMany"), "1");
    EXPECT_EQ(stored("InstalledVersion"), "2.4");
    EXPECT_EQ(stored("LastUpdateCheck"), "12/16/2026");
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
    ASSERT_TRUE(QTest::qWaitFor([this] { return !server.requests().isEmpty(); }, 20000));

    // The window goes away while the request waits.
    const QByteArray storeBefore = UpdateStateStore::fileContents(storeFile());
    // Destroying the checker differs from stop(): the connection closes too, but no report is
    // sent.
    checker.reset();
    ASSERT_TRUE(QTest::qWaitFor([this] { return server.openConnections() == 0; }, 20000));
    EXPECT_EQ(deliveries, 0) << "a destroyed check reports nothing";
    // Compares the complete file contents, so a change to any key would be noticed, not just to
    // the four checked above.
    EXPECT_EQ(UpdateStateStore::fileContents(storeFile()), storeBefore) << "and writes nothing";
}

TEST_F(CheckerTest, AStoppedCheckNeverStarts)
{
    TChecker checker(seams());
    int deliveries = 0;
    QObject::connect(&checker, &TChecker::checked, &checker, [&deliveries] { ++deliveries; });
    // A stop before the start is remembered. The later start() must return without counting the
    // start, which is why not even the store file exists.
    checker.stop();
    checker.start();
    EXPECT_TRUE(checker.isFinished());
    EXPECT_EQ(deliveries, 0);
    EXPECT_FALSE(QFile::exists(storeFile()));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(CheckPlanTest, DecidesWhetherAStartAsksTheService)
{
    struct Case {
        int showUpdate;
        QString lastDate;
        int lastCount;
        CheckPlan plan;
        const char *reason;
    };
    const QString today = "12/16/2026";
    // The plan says whether to ask and which count to store, this request included; without a
    // request the count is 0. With 4 stored for today the plan is 5, with 5 or more it is no
    // request, and with another date it is 1 whatever was stored.
    const Case cases[] = {
        {1, "", 0, {true, 1}, "never asked before"},
        {1, "12/15/2026", 5, {true, 1}, "a new day starts counting again"},
        {1, "16.12.2026", 5, {true, 1}, "another date format is another day"},
        {1, today, 1, {true, 2}, "second request of the day"},
        {1, today, 4, {true, 5}, "the fifth request is the last"},
        {1, today, 5, {false, 0}, "five a day at most"},
        {1, today, 9, {false, 0}, "a larger stored count also stops"},
        {0, "", 0, {false, 0}, "notifications off never ask"},
        {2, today, 2, {true, 3}, "any other setting asks (the popup is decided apart)"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PlanCheck(c.showUpdate, c.lastDate, c.lastCount, today), c.plan) << c.reason;
}

} // namespace
