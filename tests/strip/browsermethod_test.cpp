/*
 * Tests the conversion of HTML to plain text by a browser engine in a separate helper process,
 * from cleaning the input to the end of that process. The helper is shared by the whole test
 * program: it stays alive between calls, so one test can inherit the helper of the one before.
 * Setting the helper program ends a running helper, and the next conversion starts a new one.
 * Shell scripts take the helper's place where a test needs a wrong, late or oversized answer.
 * Tests that change the shared settings put them back through a guard.
 */
#include "strip/browserhooks.h"
#include "strip/browsermethod.h"

#include "strip/stripcommand.h"
#include "text/document.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "stringprinter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <signal.h>
#include <sys/resource.h>

using namespace peelmark;

namespace {

const QString kUpperTag = QStringLiteral(R"(<META HTTP-EQUIV="X-UA-COMPATIBLE" CONTENT="IE=EDGE,CHROME=1"/>)");
const QString kTag = QStringLiteral(R"(<meta http-equiv="X-UA-Compatible" content="IE=edge,chrome=1"/>)");

// Restores the default helper and time-outs after a test that replaced them.
struct HookGuard
{
    // Runs on each way out of a test, a failed ASSERT included. Without it a script path or a 300
    // ms limit would carry over into the tests that follow, because these settings belong to the
    // process and not to the test.
    ~HookGuard()
    {
        browser::setHelperProgram({});
        browser::setResponseTimeout({});
        browser::setIdleTimeout({});
        browser::setMemoryCeiling(0);
    }
};

bool processExists(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. The check for
    // a positive id matters because kill() takes 0 and negative numbers as process groups. A
    // process that has ended but is not yet reaped still counts as existing.
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Waits for a process that was ended to be gone (reaped by its parent).
bool processEnds(qint64 pid, int ms = 5000)
{
    // qWaitFor runs the event loop while it waits, so timers and process notifications of the
    // program under test keep working during the wait.
    return QTest::qWaitFor([pid] { return !processExists(pid); }, ms);
}

// A stand-in helper program: a shell script in `dir`.
QString writeScript(const QTemporaryDir &dir, const char *name, const QByteArray &body)
{
    // An existing script of the same name is overwritten, which lets a loop reuse one name. If the
    // file cannot be opened, the result is a null string.
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("#!/bin/sh\n" + body + "\n");
    // Closing flushes the text and gives up the write handle; Linux refuses to execute a file that
    // is still open for writing.
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Turns a conversion into its error text so that a test can compare it. An empty result means the
// call succeeded, so a check for a message also fails when no error was raised.
QString errorOf(const QString &html)
{
    try {
        StripInternetExplorer(html);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

void processEventsFor(int ms)
{
    // The deadline is checked between batches of events, and 20 ms caps the time spent on one
    // batch, so a steady stream of events cannot stretch the wait much beyond ms.
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(BrowserPrepareDocument, CutsAfterEndMarkerAndRemovesOnlyTheExactTag)
{
    struct Case
    {
        QString input;
        QString expected;
        const char *why;
    };
    // The joined-tag row shows that removal is a single pass. The exact tag sits inside a broken
    // one; taking it out brings the outer halves together into a new exact tag, which is left in
    // place because the result is not searched again.
    const Case cases[] = {
        {u"<p>a</p></html>tail"_qs, u"<p>a</p></html>"_qs, "text behind the end marker is dropped"},
        {u"a</HtMl>b</html>c"_qs, u"a</HtMl>"_qs, "the first marker counts, in any ASCII case"},
        {u"a</html"_qs, u"a</html"_qs, "an incomplete marker cuts nothing"},
        {u"a</\u0068tml\uFF1E>b"_qs, u"a</\u0068tml\uFF1E>b"_qs, "a full-width bracket is not the marker"},
        {u"x"_qs + kTag + u"y"_qs + kUpperTag + u"z"_qs, u"xyz"_qs, "every exact tag goes, any case"},
        {u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\" />"_qs,
         u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\" />"_qs, "other spacing stays"},
        {u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=11\"/>"_qs,
         u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=11\"/>"_qs, "other values stay"},
        {u"<meta http-equiv=\"X-UA-Compatible\" <meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\"/>"
         u"content=\"IE=edge,chrome=1\"/>"_qs,
         u"<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge,chrome=1\"/>"_qs, "a tag joined by a removal stays"},
        {kTag + u"</html>"_qs + kTag, u"</html>"_qs, "cutting comes before removing"},
        {QString(), QString(), "empty stays empty"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(browser::prepareDocument(c.input), c.expected) << c.why;
}

TEST(BrowserStrip, RendersTheBodyText)
{
    struct Case
    {
        QString input;
        QString expected;
        const char *why;
    };
    // In the plaintext row the engine shows everything after the element as literal text. Had the
    // upper-case tag reached it, the tag would be visible between X and Y, so "XY" proves that it
    // was removed beforehand.
    const Case cases[] = {
        {u"<p>One</p><p>Two</p>"_qs, u"One\n\nTwo"_qs, "paragraphs are separated by line breaks"},
        {u"<div>A</div><div>B</div>Line<br>Next"_qs, u"A\nB\nLine\nNext"_qs, "blocks and br break lines"},
        {u"<b>bold</b> &amp; <i>it</i>&nbsp;x"_qs, u"bold & it\u00A0x"_qs, "inline markup and entities"},
        {u"<html><body>Kept</body></HTML>Dropped"_qs, u"Kept"_qs, "text after the end marker is absent"},
        {u"Before<plaintext>X"_qs + kUpperTag + u"Y"_qs, u"Before\nXY"_qs, "the upper-case tag never reaches the engine"},
        {u"<p>soft&shy;ware soft\u00ADware</p>"_qs, u"software software"_qs, "soft hyphens are removed"},
        {u"<body>Visible<script>document.body.innerText='HACKED'</script></body>"_qs, u"Visible"_qs,
         "scripts of the document do not run"},
        {u"<body onload=\"document.body.innerText='HACKED'\">Still"_qs, u"Still"_qs, "nor do event handlers"},
        {u"<meta charset=\"windows-1252\"><p>Gr\u00FC\u00DFe \u2013 \u65E5\u672C \U0001F600</p>"_qs,
         u"Gr\u00FC\u00DFe \u2013 \u65E5\u672C \U0001F600"_qs, "served as UTF-8 whatever the document claims"},
        {u"<meta http-equiv=\"refresh\" content=\"0\">Stays"_qs, u"Stays"_qs, "a refresh does not replace the document"},
        {u"<style>p{display:none}</style><p>hidden</p>shown"_qs, u"shown"_qs, "style sheets of the document apply"},
        {QString(), QString(), "an empty text gives an empty result"},
        {u"<html><head><title>T</title></head></html>"_qs, QString(), "no body text gives an empty result"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StripInternetExplorer(c.input), c.expected) << c.why;
}

TEST(BrowserStrip, LoadsNothingButTheDocument)
{
    // Connections are counted and not requests, so even a preconnect, which sends no request,
    // would be noticed. With no port given, the system picks a free one, which is read back for
    // the links in the page.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            ++connections;
            s->close();
            s->deleteLater();
        }
    });
    const QString base = u"http://127.0.0.1:"_qs + QString::number(server.serverPort());
    // arg() replaces each %1 in the text, so one call points all the resources at the local
    // server.
    const QString html = uR"(<html><head>
<link rel="stylesheet" href="%1/style.css"><link rel="preconnect" href="%1">
<link rel="prefetch" href="%1/next"><link rel="icon" href="%1/favicon.ico">
<style>@import url("%1/import.css"); @font-face { font-family: f; src: url("%1/f.woff"); }
body { background: url("%1/bg.png"); font-family: f; }</style>
<meta http-equiv="refresh" content="0; url=%1/refresh"></head>
<body>Text<img src="%1/img.png"><iframe src="%1/frame"></iframe><object data="%1/obj"></object>
<video poster="%1/poster.png" src="%1/v.mp4" autoplay></video><audio src="%1/a.mp3" autoplay></audio>
<a href="%1/link" ping="%1/ping">link</a></body></html>)"_qs.arg(base);

    // simplified() folds the white space that the empty frames and media elements leave between
    // the two words.
    EXPECT_EQ(StripInternetExplorer(html).simplified(), u"Text link"_qs);
    processEventsFor(1000); // late requests (refresh, prefetch) would arrive in here
    EXPECT_EQ(connections, 0);
}

TEST(BrowserStrip, HandlesLargeDocuments)
{
    const QString line = u"<p>Zeile mit \u00FCber zwanzig Zeichen \u2013 \u65E5\u672C</p>\n"_qs;
    QString html;
    // The line takes 50 bytes in UTF-8, so 5242880 / 50 gives 104857 and the remainder is lost.
    // The added 1 makes 104858 lines or 5242900 bytes, just over 5 MiB.
    const qsizetype count = 5 * 1024 * 1024 / line.toUtf8().size() + 1;
    html.reserve(count * line.size());
    for (qsizetype i = 0; i < count; ++i)
        html += line;
    ASSERT_GE(html.toUtf8().size(), 5 * 1024 * 1024);

    const QString text = StripInternetExplorer(html);
    // Paragraphs come back with an empty line between them. Skipping empty parts leaves one entry
    // per paragraph, so the count shows that nothing was lost or split.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines.first(), u"Zeile mit \u00FCber zwanzig Zeichen \u2013 \u65E5\u672C"_qs);
    EXPECT_EQ(lines.last(), lines.first());
}

// Blocks left open one inside another cost the engine's parser the square of
// their number (render/parserwork.h): such a document is refused at once, not
// after the time limit, and the helper goes on with the next one.
TEST(BrowserStrip, RefusesDocumentsThatNestBlocksTooDeeply)
{
    const QString nested = u"<html><body>"_qs + u"<div>"_qs.repeated(200000) + u"x"_qs;
    try {
        StripInternetExplorer(nested);
        ADD_FAILURE() << "a document of 200,000 nested blocks was rendered";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string(error.what()).find("nests its elements too deeply"), std::string::npos) << error.what();
    }
    // Together the two inputs bracket the limit: 1000 open blocks must pass and 200000 must not.
    // This call also shows that the refusal left the method usable.
    EXPECT_EQ(StripInternetExplorer(u"<div>"_qs.repeated(1000) + u"x"_qs), u"x"_qs)
        << "a deep but ordinary nesting is rendered";
}

TEST(BrowserStrip, HelperFailuresEndTheCallAndTheNextCallStartsAFreshHelper)
{
    const HookGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        QString program;
        const char *message;
        const char *why;
    };
    // The scripts use exec for the sleep so that it replaces the shell and keeps its process id;
    // ending the helper then ends the sleep too.
    const Case cases[] = {
        {dir.filePath(u"missing/peelmark-render"_qs), "its helper program", "the helper binary is missing"},
        {writeScript(dir, "exits", "exit 3"), "stopped while rendering", "the helper ends without answering"},
        {writeScript(dir, "hangs", "exec sleep 600"), "did not answer within 1 second.", "the helper never answers"},
        {writeScript(dir, "garbage", "head -c 9 >/dev/null; echo 'Segmentation fault'; exec sleep 600"),
         "answer that cannot be read", "the helper prints something else than an answer"},
    };
    // The message rounds the limit up to whole seconds, so 300 ms is reported as "1 second".
    browser::setResponseTimeout(std::chrono::milliseconds(300));
    for (const Case &c : cases) {
        browser::setHelperProgram(c.program);
        // The second errorOf() is evaluated only if the check fails, since gtest builds the
        // streamed message only then. A passing row therefore makes one call.
        EXPECT_TRUE(errorOf(u"<p>x</p>"_qs).contains(QLatin1String(c.message)))
            << errorOf(u"<p>x</p>"_qs).toStdString() << " / " << c.why;
        // An id of 0 means that no helper is running.
        EXPECT_EQ(browser::helperProcessId(), 0) << "helper left running: " << c.why;
    }

    // The other methods of the Strip command work without the helper, and the
    // browser method works again once the helper is there.
    browser::setHelperProgram(dir.filePath(u"missing/peelmark-render"_qs));
    StripConversions conversions = DefaultStripConversions();
    conversions.browser = StripInternetExplorer;
    Document result;
    RunStripCommand(u"<p>plain</p>"_qs, StripMethod::Regex, false, conversions, result);
    EXPECT_EQ(result.lines(), QStringList{u"plain"_qs});
    EXPECT_THROW(RunStripCommand(u"<p>plain</p>"_qs, StripMethod::Browser, false, conversions, result),
                 std::runtime_error);

    // Both settings have to go back before the last call: the program is still the missing one,
    // and the real engine should not be held to 300 ms.
    browser::setHelperProgram({});
    browser::setResponseTimeout({});
    EXPECT_EQ(StripInternetExplorer(u"<p>ok</p>"_qs), u"ok"_qs);
}

// A helper that answers maliciously is believed no further than the
// document allows: answers past the bound are refused as soon as their
// header or their bytes pass it (the program's memory does not follow), and
// its words reach the user cut short and without control characters.
TEST(BrowserStrip, WhatAHelperSaysIsBounded)
{
    const HookGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The request is 8 bytes of length and the 8 bytes of "<p>x</p>".
    const QByteArray readRequest = "head -c 16 >/dev/null\n";
    struct Case
    {
        const char *why;
        QByteArray script;
        QString message;
    };
    const QString unreadable = u"The browser engine gave an answer that cannot be read."_qs;
    // An answer starts with a letter and a length of eight bytes, lowest byte first. In the second
    // row 041 000 020 in octal is 33 + 16 * 65536 = 1048609, one more than 4 * 8 + 1048576. In the
    // last row 035 announces 29 bytes; the escape, bell and delete characters, the carriage return
    // and the two-byte control character U+009B are dropped, while tab and newline stay.
    const Case cases[] = {
        {"a header of 2^40 bytes, then a flood",
         readRequest + "printf 'T\\000\\000\\000\\000\\000\\001\\000\\000'; exec cat /dev/zero", unreadable},
        {"a header just past the bound (4 x 8 + 1 MiB + 1)",
         readRequest + "printf 'T\\041\\000\\020\\000\\000\\000\\000\\000'; exec cat /dev/zero", unreadable},
        {"a notice of 20 MB", readRequest + "printf 'N\\000\\000\\100\\001\\000\\000\\000\\000'; exec cat /dev/zero",
         unreadable},
        {"an error text with terminal escapes",
         readRequest + "printf 'E\\035\\000\\000\\000\\000\\000\\000\\000\\033]52;c;aGk=\\007bad\\033[2J\\302\\233x\\177\\tend\\r\\n'; "
                       "exec sleep 600",
         u"]52;c;aGk=bad[2Jx\tend\n"_qs},
    };
    // The long limit keeps time out of the picture: a flood has to be refused for its size, well
    // before 20 seconds are over.
    browser::setResponseTimeout(std::chrono::milliseconds(20000));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // ru_maxrss is the highest memory use so far and never falls, so the difference tells how
        // far this call raised the peak. Linux counts it in KiB, which makes the allowance 64 MiB.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        browser::setHelperProgram(writeScript(dir, "answers", c.script));
        EXPECT_EQ(errorOf(u"<p>x</p>"_qs), c.message);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB: the flood did not fill the program's memory";
        EXPECT_EQ(browser::helperProcessId(), 0) << "the helper that said too much is gone";
    }

    // A long error text is cut to 1 KiB.
    browser::setHelperProgram(writeScript(dir, "long", readRequest + "printf 'E\\000\\040\\000\\000\\000\\000\\000\\000'; "
                                                                     "head -c 8192 /dev/zero | tr '\\000' 'e'; exec sleep 600"));
    // The header's 040 in the second byte stands for 32 * 256 = 8192 bytes, and that many letters
    // follow. The answer is well-formed and within the bound, so it is shortened and not refused.
    EXPECT_EQ(errorOf(u"<p>x</p>"_qs), QString(1024, u'e'));
}

// Whatever a helper leaves behind ends with it: children that ignore SIGTERM
// and hold its pipes neither keep the call waiting nor outlive the helper,
// however the call ends.
TEST(BrowserStrip, ChildrenOfAHelperEndWithIt)
{
    const HookGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray child = QFile::encodeName(dir.filePath(u"child"_qs));
    // Reads the request, then leaves a child that holds the pipes and
    // ignores SIGTERM, its process id in a file.
    const QByteArray leaveAChild = "head -c 16 >/dev/null\n"
                                   "sh -c 'trap \"\" TERM; exec sleep 600' &\n"
                                   "echo $! > '" + child + "'\n";
    // An ignored signal stays ignored across exec, so the sleep that replaces the inner shell also
    // ignores SIGTERM, under the same id that $! wrote. The id is written before the helper goes
    // on to end, hang or flood, so the file is there once the call has failed.
    const struct {
        const char *why;
        QByteArray then;
        const char *message;
    } cases[] = {
        {"the helper ends", "exit 3", "stopped while rendering"},
        {"the helper never answers", "exec sleep 600", "did not answer within 2 seconds."},
        {"the helper floods", "exec cat /dev/zero", "answer that cannot be read"},
    };
    browser::setResponseTimeout(std::chrono::milliseconds(2000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Without this, a helper that never got as far as writing its child's id would leave the
        // id of the previous round to be read.
        QFile::remove(dir.filePath(u"child"_qs));
        browser::setHelperProgram(writeScript(dir, "parent", leaveAChild + c.then));
        const QString error = errorOf(u"<p>x</p>"_qs);
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        QFile pidFile(dir.filePath(u"child"_qs));
        ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
        const qint64 pid = pidFile.readAll().trimmed().toLongLong();
        // processExists() answers false for 0, so an unreadable id would otherwise pass as a child
        // that has ended.
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(processEnds(pid)) << "the child outlived its helper";
    }
}

// The ceiling in the environment is in megabytes: a generous one renders,
// one far below what the engine needs ends the call.
TEST(BrowserStrip, TheMemoryCeilingComesFromTheEnvironmentInMegabytes)
{
    const HookGuard guard;
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. The restore step needs that difference to unset the one and set the other.
    const QByteArray saved = qgetenv("PEELMARK_RENDER_MEMORY_MB");
    const auto restore = qScopeGuard([&] {
        if (saved.isNull())
            qunsetenv("PEELMARK_RENDER_MEMORY_MB");
        else
            qputenv("PEELMARK_RENDER_MEMORY_MB", saved);
    });
    // A helper left by an earlier test is ended here, so the conversion below starts a new one
    // with the variable already in place. The same is done again before the value changes to 1.
    browser::setHelperProgram({});
    qputenv("PEELMARK_RENDER_MEMORY_MB", "2048");
    EXPECT_EQ(StripInternetExplorer(u"<p>small</p>"_qs), u"small"_qs);
    browser::setHelperProgram({});
    qputenv("PEELMARK_RENDER_MEMORY_MB", "1");
    EXPECT_EQ(errorOf(u"<p>small</p>"_qs), u"The page needs more memory than the browser engine may use."_qs);
}

// The processes a helper runs as: it and everything below it.
QList<qint64> processTree(qint64 pid)
{
    QList<qint64> tree{pid};
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (children.open(QIODevice::ReadOnly)) {
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (const qint64 id = child.trimmed().toLongLong(); id > 0)
                tree += processTree(id);
        }
    }
    return tree;
}

QString namespaceOf(qint64 pid, const char *kind)
{
    return QFileInfo(QStringLiteral("/proc/%1/ns/").arg(pid) + QLatin1String(kind)).symLinkTarget();
}

// The program's own helper sees no other process and no network, and ends
// with all it started.
TEST(BrowserStrip, TheHelperRunsInNamespacesOfItsOwnAndItsWholeTreeEnds)
{
    const HookGuard guard;
    browser::setHelperProgram({});
    ASSERT_EQ(StripInternetExplorer(u"<p>x</p>"_qs), u"x"_qs);
    const QList<qint64> tree = processTree(browser::helperProcessId());
    ASSERT_GE(tree.size(), 2) << "the helper runs below its launcher";
    // Parents come first in the list, so the last entry is at the bottom of the tree, and the
    // first is the launcher.
    const qint64 helper = tree.last();
    for (const char *kind : {"pid", "net", "ipc", "mnt"})
        EXPECT_NE(namespaceOf(helper, kind), namespaceOf(::getpid(), kind)) << kind;
    QFile mounts(QStringLiteral("/proc/%1/mountinfo").arg(helper));
    ASSERT_TRUE(mounts.open(QIODevice::ReadOnly));
    for (const QByteArray &line : mounts.readAll().split('\n')) {
        // In mountinfo the fifth field is the mount point and the sixth its options, which begin
        // with ro or rw. The size check skips the empty piece after the final newline.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 5 && fields[4] == "/") {
            EXPECT_TRUE(fields[5].startsWith("ro")) << "the machine's files are read-only: " << line.constData();
        }
    }

    browser::setHelperProgram({}); // ends the helper
    // The ids had to be gathered while the tree was running, because /proc no longer leads from
    // the launcher to its descendants once it has ended.
    for (const qint64 pid : tree)
        EXPECT_TRUE(processEnds(pid)) << pid;
}

TEST(BrowserStrip, HelperKilledInTheMiddleOfACall)
{
    const HookGuard guard;
    EXPECT_EQ(StripInternetExplorer(u"<p>warm</p>"_qs), u"warm"_qs);
    const qint64 first = browser::helperProcessId();
    // The id goes to kill() below, where 0 would signal the test program's own process group.
    ASSERT_NE(first, 0);

    QString html;
    for (int i = 0; i < 200000; ++i)
        html += u"<p>line</p>"_qs;
    // The timer fires inside the conversion, which runs the event loop while it waits for the
    // answer. The helper is already warm and the page has 200000 paragraphs, 2.2 million
    // characters, so that 50 ms falls into the work and not into the start.
    QTimer::singleShot(50, [first] { ::kill(pid_t(first), SIGKILL); });
    EXPECT_TRUE(errorOf(html).contains(QLatin1String("stopped while rendering")));
    EXPECT_TRUE(processEnds(first));

    EXPECT_EQ(StripInternetExplorer(u"<p>again</p>"_qs), u"again"_qs);
    EXPECT_NE(browser::helperProcessId(), first) << "a fresh helper serves the next call";
}

TEST(BrowserStrip, AHelperPastItsMemoryCeilingIsEndedAndTheNextCallGetsAFreshOne)
{
    const HookGuard guard;
    EXPECT_EQ(StripInternetExplorer(u"<p>warm</p>"_qs), u"warm"_qs);
    const qint64 first = browser::helperProcessId();
    // Less than the engine itself holds once started, with a page that
    // keeps it busy for a while.
    browser::setMemoryCeiling(16 * 1024 * 1024);
    // The ceiling is lowered without replacing the helper, so it has to take effect on the one
    // already running. The large page keeps the call open long enough for its memory use to be
    // noticed.
    QString html;
    for (int i = 0; i < 200000; ++i)
        html += u"<p>line</p>"_qs;
    EXPECT_EQ(errorOf(html), u"The page needs more memory than the browser engine may use."_qs);
    EXPECT_TRUE(processEnds(first));

    browser::setMemoryCeiling(0);
    EXPECT_EQ(StripInternetExplorer(u"<p>again</p>"_qs), u"again"_qs);
    EXPECT_NE(browser::helperProcessId(), first);
}

TEST(BrowserStrip, HelperStaysWarmAndGoesWhenIdle)
{
    const HookGuard guard;
    EXPECT_EQ(StripInternetExplorer(u"<p>one</p>"_qs), u"one"_qs);
    const qint64 pid = browser::helperProcessId();
    EXPECT_EQ(StripInternetExplorer(u"<p>two</p>"_qs), u"two"_qs);
    EXPECT_EQ(browser::helperProcessId(), pid) << "the second call uses the same helper";

    // The short limit is set only after the ids were compared; earlier, the helper could have
    // ended between the first two calls.
    browser::setIdleTimeout(std::chrono::milliseconds(100));
    EXPECT_EQ(StripInternetExplorer(u"<p>three</p>"_qs), u"three"_qs);
    // The wait runs the event loop, which the idle limit needs in order to expire.
    EXPECT_TRUE(processEnds(pid, 10000)) << "an idle helper ends";
    EXPECT_EQ(browser::helperProcessId(), 0);
    EXPECT_EQ(StripInternetExplorer(u"<p>four</p>"_qs), u"four"_qs);
}

TEST(BrowserStrip, StartsTheEngineAheadOfTheFirstDocument)
{
    const HookGuard guard;
    browser::setHelperProgram({}); // no helper running
    EXPECT_FALSE(BrowserEngineRunning());
    StartBrowserEngine();
    // There is no wait between start and check, so the engine has to count as running as soon as
    // StartBrowserEngine() returns.
    EXPECT_TRUE(BrowserEngineRunning());
    const qint64 pid = browser::helperProcessId();
    StartBrowserEngine();
    EXPECT_EQ(browser::helperProcessId(), pid) << "a running engine is not started again";
    EXPECT_EQ(StripInternetExplorer(u"<p>first</p>"_qs), u"first"_qs);
    EXPECT_EQ(browser::helperProcessId(), pid) << "the first document goes to the started engine";
}

// The helper gets the engine's few variables, none of the session's: the
// stand-in keeps the environment it was started with.
TEST(BrowserStrip, HelperGetsOnlyTheVariablesTheEngineReads)
{
    const HookGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString seen = dir.filePath(u"environ"_qs);
    // The script saves its environment before it answers, so the file is complete when the
    // conversion returns. The closing cat keeps the helper alive and reading. Its answer is "ok"
    // whatever the document says.
    browser::setHelperProgram(writeScript(dir, "environment",
                                          "cat /proc/$$/environ > '" + seen.toUtf8() + "'\n"
                                          "printf 'T\\002\\000\\000\\000\\000\\000\\000\\000ok'\n"
                                          "exec cat >/dev/null"));
    struct Case
    {
        const char *name;
        bool given;
        const char *why;
    };
    const Case cases[] = {
        {"DBUS_SESSION_BUS_ADDRESS", false, "a bus that starts programs"},
        {"DISPLAY", false, "a display that takes keystrokes"},
        {"SSH_AUTH_SOCK", false, "an agent that signs"},
        {"XDG_RUNTIME_DIR", false, "the session's sockets"},
        {"LANG", true, "the language"},
        {"TMPDIR", true, "the private folder is made in it"},
    };
    QList<QPair<QByteArray, QByteArray>> saved;
    for (const Case &c : cases) {
        saved.append({c.name, qgetenv(c.name)});
        // All six variables get a value, the withheld ones too; otherwise a missing one could just
        // mean that it was not set on this machine. This has to come before the conversion, which
        // starts the helper.
        qputenv(c.name, QByteArray("set-by-the-test"));
    }
    const QString text = StripInternetExplorer(u"<p>x</p>"_qs);
    for (const auto &[name, value] : saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
    EXPECT_EQ(text, u"ok"_qs);
    browser::setHelperProgram({});

    QFile file(seen);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The entries in environ have the form NAME=value and are separated by NUL bytes.
    const QList<QByteArray> variables = file.readAll().split('\0');
    const auto given = [&variables](const QByteArray &name) {
        // The added equals sign makes the whole name match: without it, LANG would also be found
        // in an entry such as LANGUAGE=de.
        return std::any_of(variables.begin(), variables.end(),
                           [&name](const QByteArray &v) { return v.startsWith(QByteArray(name + '=')); });
    };
    for (const Case &c : cases)
        EXPECT_EQ(given(c.name), c.given) << c.name << ": " << c.why;
    EXPECT_TRUE(variables.contains("PEELMARK_RENDER_PARENT=" + QByteArray::number(QCoreApplication::applicationPid())))
        << "the helper learns which program started it";
}

// What a helper says of its sandbox before its first answer reaches the
// program once in its run, however many helpers say it.
TEST(BrowserStrip, HelperNoticeIsTakenOnce)
{
    const HookGuard guard;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The script sends two answers in a row, a notice of four bytes and then a text of two. The
    // call has to set the first aside and return the second.
    const QString helper = writeScript(dir, "notice",
                                       "printf 'N\\004\\000\\000\\000\\000\\000\\000\\000weak'\n"
                                       "printf 'T\\002\\000\\000\\000\\000\\000\\000\\000ok'\n"
                                       "exec cat >/dev/null");
    EXPECT_TRUE(TakeBrowserEngineNotice().isEmpty()) << "no helper has said anything yet";
    browser::setHelperProgram(helper);
    EXPECT_EQ(StripInternetExplorer(u"<p>x</p>"_qs), u"ok"_qs) << "the notice answers no document";
    EXPECT_EQ(TakeBrowserEngineNotice(), u"weak"_qs);
    EXPECT_TRUE(TakeBrowserEngineNotice().isEmpty()) << "taken once";
    // Naming the same program again still ends the running helper, so the next call meets a new
    // process that sends its notice once more.
    browser::setHelperProgram(helper); // a fresh helper says it again
    EXPECT_EQ(StripInternetExplorer(u"<p>x</p>"_qs), u"ok"_qs);
    EXPECT_TRUE(TakeBrowserEngineNotice().isEmpty()) << "once in a run of the program";
}

} // namespace
