#include "strip/browserhooks.h"
#include "strip/browsermethod.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "stringprinter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace peelmark;

namespace {

const QString kUpperTag = QStringLiteral(R"(<META HTTP-EQUIV="X-UA-COMPATIBLE" CONTENT="IE=EDGE,CHROME=1"/>)");
const QString kTag = QStringLiteral(R"(<meta http-equiv="X-UA-Compatible" content="IE=edge,chrome=1"/>)");

// Restores the default page and time-out after a test that replaced them.
struct HookGuard
{
    ~HookGuard()
    {
        browser::setPageFactory({});
        browser::setResponseTimeout({});
    }
};

void processEventsFor(int ms)
{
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
    const QString html = uR"(<html><head>
<link rel="stylesheet" href="%1/style.css"><link rel="preconnect" href="%1">
<link rel="prefetch" href="%1/next"><link rel="icon" href="%1/favicon.ico">
<style>@import url("%1/import.css"); @font-face { font-family: f; src: url("%1/f.woff"); }
body { background: url("%1/bg.png"); font-family: f; }</style>
<meta http-equiv="refresh" content="0; url=%1/refresh"></head>
<body>Text<img src="%1/img.png"><iframe src="%1/frame"></iframe><object data="%1/obj"></object>
<video poster="%1/poster.png" src="%1/v.mp4" autoplay></video><audio src="%1/a.mp3" autoplay></audio>
<a href="%1/link" ping="%1/ping">link</a></body></html>)"_qs.arg(base);

    EXPECT_EQ(StripInternetExplorer(html).simplified(), u"Text link"_qs);
    processEventsFor(1000); // late requests (refresh, prefetch) would arrive in here
    EXPECT_EQ(connections, 0);
}

TEST(BrowserStrip, HandlesLargeDocuments)
{
    const QString line = u"<p>Zeile mit \u00FCber zwanzig Zeichen \u2013 \u65E5\u672C</p>\n"_qs;
    QString html;
    const qsizetype count = 5 * 1024 * 1024 / line.toUtf8().size() + 1;
    html.reserve(count * line.size());
    for (qsizetype i = 0; i < count; ++i)
        html += line;
    ASSERT_GE(html.toUtf8().size(), 5 * 1024 * 1024);

    const QString text = StripInternetExplorer(html);
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), count);
    EXPECT_EQ(lines.first(), u"Zeile mit \u00FCber zwanzig Zeichen \u2013 \u65E5\u672C"_qs);
    EXPECT_EQ(lines.last(), lines.first());
}

TEST(BrowserStrip, FailuresRaiseAndReleaseThePage)
{
    const HookGuard guard;
    QPointer<QWebEnginePage> made;
    struct Case
    {
        browser::PageFactory factory;
        const char *message;
        const char *why;
    };
    const Case cases[] = {
        {[](QWebEngineProfile *) -> QWebEnginePage * { return nullptr; }, "could not be created",
         "no page from the engine"},
        {[](QWebEngineProfile *) -> QWebEnginePage * { throw std::runtime_error("no GPU"); },
         "could not be created: no GPU", "the engine throws while starting"},
        {[&](QWebEngineProfile *) { return made = new QWebEnginePage(); }, "refused the document",
         "a page without the document's scheme cannot load it"},
        {[&](QWebEngineProfile *p) {
             made = new QWebEnginePage(p);
             made->blockSignals(true);
             return made.data();
         },
         "did not answer within 1 second.", "an engine that never reports back"},
    };
    browser::setResponseTimeout(std::chrono::milliseconds(300));
    for (const Case &c : cases) {
        browser::setPageFactory(c.factory);
        try {
            StripInternetExplorer(u"<p>x</p>"_qs);
            ADD_FAILURE() << "no error: " << c.why;
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << " / " << c.why;
        }
        EXPECT_TRUE(made.isNull()) << "page kept alive: " << c.why;
    }

    // The engine stays usable after failures, and releases its page on success too.
    browser::setPageFactory([&](QWebEngineProfile *p) { return made = new QWebEnginePage(p); });
    browser::setResponseTimeout({});
    EXPECT_EQ(StripInternetExplorer(u"<p>ok</p>"_qs), u"ok"_qs);
    EXPECT_TRUE(made.isNull());
}

} // namespace
