// Test tables use plain string literals for QString.
#undef QT_NO_CAST_FROM_ASCII

#include "localization/languages.h"
#include "settings/identity.h"
#include "strip/stripcommand.h"
#include "ui/aboutbox.h"
#include "ui/appform.h"
#include "ui/popupbelowbutton.h"
#include "support/testwindow.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace peelmark;
using test::parts;

namespace {

// PEELMARK_RESOURCES has to be a string literal supplied by the build, because QStringLiteral
// accepts nothing else. Shipped language files are loaded relative to this folder.
const QString Resources = QStringLiteral(PEELMARK_RESOURCES);

// Every test builds its box through makeBox, whose seams write to the lists below instead of
// starting a browser, a text viewer or a modal message. A test then compares opened and messages
// with what it expects. GoogleTest constructs a new fixture for each test, so the lists start
// empty.
class AboutBoxTest : public ::testing::Test
{
protected:
    // The product, the version and the loaded language are global to the process, so they are set
    // before each test. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppProduct = "Peelmark";
        AppVersion = "2.4";
        useLanguage(QString());
    }

    // Puts English back after a test that loaded a translation, since the language outlives the
    // fixture and later tests compare English texts.
    void TearDown() override { useLanguage(QString()); }

    // A shipped language file, or English for an empty name.
    void useLanguage(const QString &file)
    {
        if (file.isEmpty())
            LoadLanguageFileFrom(folder.path(), "none.lang.txt");  // no Languages folder: English
        else
            LoadLanguageFileFrom(Resources, file);
    }

    // Choose the language before calling this, as the tests do. The lambdas capture the fixture,
    // so noViewer takes effect when the licence is opened, not when the box is made. The box has
    // no parent: a test must either delete it or close it and let it free itself.
    TAboutBox *makeBox()
    {
        AboutBoxSeams seams;
        seams.openUrl = [this](const QUrl &url) { opened << url.toString(); };
        seams.openTextFile = [this](const QString &path) {
            if (noViewer)
                throw std::runtime_error("no viewer");
            opened << path;
        };
        // Records the message as "title|text|icon|buttons" and returns at once, where a real
        // message box would block the test until somebody answered it. Icon and buttons go in as
        // enum numbers, so expected strings must be built from the same casts.
        seams.runMessageBox = [this](QMessageBox &message) {
            messages << QString("%1|%2|%3|%4")
                            .arg(message.windowTitle(), message.text())
                            .arg(int(message.icon()))
                            .arg(int(message.standardButtons()));
        };
        // The licence is looked for in this temporary folder, so a test decides whether it exists
        // by creating license.txt there or not.
        seams.applicationFolder = folder.path();
        // A constant seed gives every run the same starting point, so the check for lit pixels
        // does not vary from run to run.
        seams.seed = 7;
        box = new TAboutBox(seams);
        return box;
    }

    QTemporaryDir folder;
    // A QPointer turns null when the box is destroyed, by delete or by itself. The closing tests
    // rely on this to see that the box has gone.
    QPointer<TAboutBox> box;
    QStringList opened;
    QStringList messages;
    bool noViewer = false;
};

TEST_F(AboutBoxTest, ShowsProductVersionAndEnglishTexts)
{
    makeBox();
    EXPECT_EQ(box->windowTitle(), "About Peelmark");
    EXPECT_EQ(box->Label2->text(), "Peelmark 2.4");
    EXPECT_EQ(box->Label2->palette().color(QPalette::WindowText), QColor(Qt::white)) << "readable on black";
    EXPECT_EQ(box->BitBtn1->text(), "OK");
    EXPECT_EQ(box->BitBtn2->text(), "Info");
    EXPECT_EQ(box->Credits1->text(), "Acknowledgements...");
    EXPECT_EQ(box->Howtouninstall1->text(), "How to uninstall...");
    EXPECT_EQ(box->LicensePrivacyPolicy1->text(), "License...");
    EXPECT_EQ(box->size(), QSize(446, 374));
    // The panel is centred in the 446 by 374 client area: (446 - 350) / 2 = 48 across, and (374 -
    // 291) / 2 = 41.5, rounded up to 42, down. PanelEgg works out the same way to 61 and 77.
    EXPECT_EQ(box->Panel1->geometry(), QRect(48, 42, 350, 291));
    EXPECT_EQ(box->PanelEgg->geometry(), QRect(61, 77, 324, 220)) << "centred in the client area";
    EXPECT_FALSE(box->PanelEgg->isVisible());
    EXPECT_FALSE(box->Image2->pixmap().isNull());
    EXPECT_FALSE(box->ImageEgg->pixmap().isNull());
    EXPECT_FALSE(box->BitBtn2->icon().isNull());
    delete box;
}

// The translated caption puts the product first, where the English one puts it last. The product
// must therefore be filled into the translated format and not appended to a translated word.
TEST_F(AboutBoxTest, ShippedTranslationFormatsTheCaptionWithTheProduct)
{
    useLanguage("Turkish.lang.txt");
    makeBox();
    EXPECT_EQ(box->windowTitle(), QString::fromUtf8("Peelmark Hakkında"));
    EXPECT_EQ(box->BitBtn1->text(), "Tamam");
    EXPECT_EQ(box->BitBtn2->text(), "Bilgi");
    EXPECT_EQ(box->LicensePrivacyPolicy1->text(), "Lisans...");
    delete box;
}

// Calls the timer's handler directly instead of waiting, so twenty frames are drawn at once and
// the result does not depend on how punctually the timer fires.
TEST_F(AboutBoxTest, TheAnimationRunsAndDrawsIntoTheMargin)
{
    makeBox();
    EXPECT_TRUE(box->tmTimer->isActive());
    EXPECT_EQ(box->tmTimer->interval(), 50);
    EXPECT_EQ(box->matrix().dropCount(), 2 * box->matrix().matrixWidth());
    // The device-independent size is compared because the image may hold more pixels than this on
    // a scaled screen.
    EXPECT_EQ(box->matrixImage().deviceIndependentSize(), QSizeF(446, 374));
    for (int step = 0; step < 20; ++step)
        box->tmTimerTimer();
    // Some cell of the left margin (columns 0..5) lit up in green.
    const QImage &image = box->matrixImage();
    bool lit = false;
    // Only x below 48 is searched, which is where Panel1 begins, so the pixels examined belong to
    // the strip left of the panel. Both loops stop at the first green pixel.
    for (int y = 0; y < image.height() && !lit; ++y)
        for (int x = 0; x < 48 && !lit; ++x)
            lit = qGreen(image.pixel(x, y)) > 0;
    EXPECT_TRUE(lit);
    delete box;
}

// Follows one full round: a double-click on Image1 shows PanelEgg and starts TimerEgg, the panel
// travels right until the timer stops, and a double-click on ImageEgg brings it back.
TEST_F(AboutBoxTest, SlidesThePanelAwayAndBringsItBackCentred)
{
    makeBox();
    box->show();
    box->Panel1->move(40, 42);  // off centre, to see the return centre it

    QTest::mouseDClick(box->Image1, Qt::LeftButton);
    EXPECT_TRUE(box->PanelEgg->isVisible());
    ASSERT_TRUE(box->TimerEgg->isActive());

    // While moving, double-clicks on either picture do nothing.
    box->TimerEggTimer();
    const int movingLeft = box->Panel1->x();
    // One step moves the panel five pixels, from the 40 set above to 45. The event loop has not
    // been run on purpose yet, so the step made by hand is the only one.
    EXPECT_EQ(movingLeft, 45);
    QTest::mouseDClick(box->ImageEgg, Qt::LeftButton);
    EXPECT_TRUE(box->PanelEgg->isVisible());
    EXPECT_EQ(box->Panel1->x(), movingLeft);
    QTest::mouseDClick(box->Image1, Qt::LeftButton);
    EXPECT_EQ(box->Panel1->x(), movingLeft);

    // qWaitFor runs the event loop, so from here the real timer moves the panel. Going from 45 to
    // beyond 446 at five pixels a step takes 81 ticks, which have to fit into the five seconds.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !box->TimerEgg->isActive(); }, 5000));
    EXPECT_GT(box->Panel1->x(), box->width());

    QTest::mouseDClick(box->ImageEgg, Qt::LeftButton);
    EXPECT_FALSE(box->PanelEgg->isVisible());
    // The panel returns to (446 - 350) / 2 = 48 and not to the 40 it left from, so its position is
    // computed anew. Only the height of 42 is kept.
    EXPECT_EQ(box->Panel1->pos(), QPoint(48, 42)) << "centred horizontally at its old height";
    delete box;
}

TEST_F(AboutBoxTest, DragsTheWindowFromItsSurfaces)
{
    makeBox();
    box->show();
    // Each of these widgets receives its own mouse events, so each must start and follow a drag by
    // itself. sendEvent delivers straight to the target without a hit test, so a surface need not
    // be visible or on top.
    const QList<QWidget *> surfaces = {box, box->Panel1, box->Image1, box->Image2, box->Label2, box->ImageEgg};
    // Moves arrive while a button is held, as they do in a real drag.
    auto send = [](QWidget *target, QEvent::Type type, QPoint global, Qt::MouseButton button,
                   Qt::MouseButtons held) {
        // The local position is computed for each event because the window moves under the pointer
        // between events. Following Qt's convention, button is the one that changed, none for a
        // move, and held is the state after the event.
        QMouseEvent event(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    const auto press = QEvent::MouseButtonPress, move = QEvent::MouseMove, release = QEvent::MouseButtonRelease;
    for (QWidget *surface : surfaces) {
        SCOPED_TRACE(surface->objectName().toStdString());
        // Every surface starts from the same place, because the drag of the previous one left the
        // window at (135, 110).
        box->move(100, 100);
        const QPoint start = surface->mapToGlobal(QPoint(2, 2));

        send(surface, press, start, Qt::RightButton, Qt::RightButton);
        send(surface, move, start + QPoint(30, 20), Qt::NoButton, Qt::RightButton);
        EXPECT_EQ(box->pos(), QPoint(100, 100)) << "the right button does not drag";
        send(surface, release, start, Qt::RightButton, Qt::NoButton);

        send(surface, press, start, Qt::LeftButton, Qt::LeftButton);
        send(surface, move, start + QPoint(30, 20), Qt::NoButton, Qt::LeftButton);
        send(surface, move, start + QPoint(35, 10), Qt::NoButton, Qt::LeftButton);
        // The offset counts from the press, not from the previous move: 100 + 35 and 100 + 10.
        // Adding both moves together would give (165, 130).
        EXPECT_EQ(box->pos(), QPoint(135, 110));
        // Releasing any button ends the drag, even with the left one still held.
        send(surface, release, start + QPoint(35, 10), Qt::RightButton, Qt::LeftButton);
        send(surface, move, start + QPoint(80, 80), Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(box->pos(), QPoint(135, 110)) << "releasing ends the drag";
        // Ends with no button held, so that the next surface starts from a released mouse.
        send(surface, release, start + QPoint(80, 80), Qt::LeftButton, Qt::NoButton);
    }
    delete box;
}

// The focused widget gets the key first, so Escape is tried with the focus on each button in turn.
TEST_F(AboutBoxTest, EscapeOnEitherButtonClosesAndFreesTheBox)
{
    for (const char *name : {"BitBtn1", "BitBtn2"}) {
        SCOPED_TRACE(name);
        makeBox();
        box->show();
        QPushButton *button = box->findChild<QPushButton *>(name);
        ASSERT_NE(button, nullptr);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Escape);
        // The box may already be destroyed at this point, so the pointer is tested before
        // isVisible is called.
        EXPECT_FALSE(box && box->isVisible());
        // No event loop runs here, so a deletion queued with deleteLater would stay pending.
        // Sending the deferred deletes by hand carries it out before the pointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull());
    }
}

TEST_F(AboutBoxTest, OkClosesTheBox)
{
    makeBox();
    box->show();
    box->BitBtn1->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

// The check of shownAt right after click() holds only if the click stays inside the menu until it
// closes. That is why the menu must be closed from a timer, or the test would hang in the first
// click.
TEST_F(AboutBoxTest, InfoMenuOpensBelowTheButtonAndTheClosingClickDoesNotReopenIt)
{
    makeBox();
    box->show();
    int shown = 0;
    QPoint shownAt;
    QObject::connect(box->PopupMenu1, &QMenu::aboutToShow, [&] {
        ++shown;
        // The menu closes as a click outside it would close it.
        QTimer::singleShot(0, box->PopupMenu1, [&] {
            // Read from the timer and not in aboutToShow itself, because Qt emits that signal
            // before it has placed the menu.
            shownAt = box->PopupMenu1->pos();
            box->PopupMenu1->hide();
        });
    });

    box->BitBtn2->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(shownAt, box->BitBtn2->mapToGlobal(QPoint(0, box->BitBtn2->height())));
    // This click has to follow the closing within the 100 ms that PopupReopenGuard allows.
    // Swallowing it also makes the guard forget the menu, so the third click opens it however soon
    // it comes.
    box->BitBtn2->click();  // the click that closed the menu reaches the button
    EXPECT_EQ(shown, 1) << "stays closed";
    box->BitBtn2->click();  // a new click opens it again
    EXPECT_EQ(shown, 2);
    delete box;
}

TEST(PopupReopenGuard, SwallowsOnlyTheSamePopupWithin100Ms)
{
    // Only the addresses of these variables matter: the guard takes buttons and menus as untyped
    // pointers that identify them.
    int button = 0, otherButton = 0, menu = 0, otherMenu = 0;
    struct Case {
        const void *button;
        const void *menu;
        quint32 now;
        bool swallowed;
        const char *why;
    };
    // Adding 99 wraps the 32-bit counter to 35, which is smaller than the closing time. Only an
    // unsigned difference, 35 - 0xFFFFFFC0 = 99, still gives the true age; comparing the two times
    // directly would fail.
    const quint32 closed = 0xFFFFFFC0u;  // 64 ms before the counter wraps
    const Case cases[] = {
        {&button, &menu, closed + 99, true, "99 ms later, across the wrap"},
        {&button, &menu, closed + 100, false, "100 ms later"},
        {&otherButton, &menu, closed + 10, false, "another button"},
        {&button, &otherMenu, closed + 10, false, "another menu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        // Each case needs a fresh guard, since a swallowed click clears what the guard remembers.
        PopupReopenGuard guard;
        guard.rememberClose(&button, &menu, closed);
        EXPECT_EQ(guard.swallowClick(c.button, c.menu, c.now), c.swallowed);
    }
    PopupReopenGuard guard;
    guard.rememberClose(&button, &menu, closed);
    ASSERT_TRUE(guard.swallowClick(&button, &menu, closed + 1));
    EXPECT_FALSE(guard.swallowClick(&button, &menu, closed + 2)) << "a swallowed click forgets the popup";
}

// The variable is set before the box is made, since the tooltip of Label5 already shows the
// resulting address. A value that is set but empty counts as not set, and a port in the value is
// kept.
TEST_F(AboutBoxTest, PagesOpenOnTheMakersSiteFromTheServiceHost)
{
    struct Case {
        const char *host;  // PEELMARK_SERVICE_HOST, empty: the default
        const char *home;
    };
    const Case cases[] = {{"", "https://tarnelo.example/"}, {"127.0.0.1:8123", "https://127.0.0.1:8123/"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        qputenv("PEELMARK_SERVICE_HOST", c.host);
        opened.clear();
        makeBox();
        EXPECT_EQ(box->Label5->toolTip(), c.home);
        QTest::mouseClick(box->Label5, Qt::LeftButton);
        box->Credits1->trigger();
        box->Howtouninstall1->trigger();
        const QString home = c.home;
        // The list compares order as well as content: the label's click first, then the two menu
        // items as triggered.
        EXPECT_EQ(opened, QStringList({home, home + "blog/credits-and-acknowledgements/",
                                       home + "blog/how-to-uninstall-tarnelo-software/"}));
        delete box;
    }
    // The environment belongs to the whole process, so the variable is removed to give later tests
    // the default host.
    qunsetenv("PEELMARK_SERVICE_HOST");
}

// Goes through the missing licence in English and in Turkish, then creates the file. The last part
// uses the box that has just reported it missing, so the file must be looked for at each trigger
// and not once at construction.
TEST_F(AboutBoxTest, LicenceOpensBesideTheProgramOrSaysItIsMissing)
{
    const QString critical = QString::number(int(QMessageBox::Critical));
    const QString ok = QString::number(int(QMessageBox::Ok));
    makeBox();
    box->LicensePrivacyPolicy1->trigger();
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(messages, QStringList({"License|File not found!|" + critical + "|" + ok}));
    delete box;

    useLanguage("Turkish.lang.txt");
    messages.clear();
    makeBox();
    box->LicensePrivacyPolicy1->trigger();
    EXPECT_EQ(messages, QStringList({QString::fromUtf8("Lisans|Dosya bulunamadı!|") + critical + "|" + ok}));

    QFile licence(folder.filePath("license.txt"));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    // An empty file will do, because only its existence decides between opening it and the
    // message.
    licence.close();
    messages.clear();
    box->LicensePrivacyPolicy1->trigger();
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(opened, QStringList({folder.filePath("license.txt")}));
    delete box;
}

// The file exists, but the seam throws before it records the path. The box must catch that and
// show its own text with the full path; the exception's "no viewer" does not appear in it.
TEST_F(AboutBoxTest, LicenceWithoutAViewerSaysSo)
{
    QFile licence(folder.filePath("license.txt"));
    ASSERT_TRUE(licence.open(QIODevice::WriteOnly));
    licence.close();
    noViewer = true;
    makeBox();
    box->LicensePrivacyPolicy1->trigger();
    EXPECT_TRUE(opened.isEmpty());
    const QString critical = QString::number(int(QMessageBox::Critical));
    const QString ok = QString::number(int(QMessageBox::Ok));
    EXPECT_EQ(messages, QStringList({"License|Cannot open " + folder.filePath("license.txt")
                                     + ": no program to show text files is available.|" + critical + "|" + ok}));
    delete box;
}

// Uses the real main window and the box it creates itself, so no box seams apply here. The second
// round shows that the command works again after the first box has been destroyed.
TEST_F(AboutBoxTest, TheHelpMenuOpensANewModalBox)
{
    QTemporaryDir dataDir;
    AppFormSeams seams;
    seams.dataFolder = dataDir.path();
    StripConversions conversions = DefaultStripConversions();
    // Replaces the browser method with one that returns nothing, so that no web engine is started
    // for a test about a menu item.
    conversions.browser = [](const QString &) { return QString(); };
    seams.conversions = conversions;
    // An empty list is passed explicitly, so that the window does not act on the test program's
    // own command line.
    seams.arguments = QStringList();
    TAppForm form(seams);
    const QString expected = TranslateText("About %s").replace("%s", AppProduct);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QString caption;
        QPointer<TAboutBox> seen;
        // Must be queued before the trigger, which returns only when the modal box closes. The
        // timer fires inside the box's event loop, notes its caption and closes it. If no box came
        // up, caption stays empty and the comparison below fails.
        QTimer::singleShot(0, [&] {
            if (auto *modal = qobject_cast<TAboutBox *>(QApplication::activeModalWidget())) {
                caption = modal->windowTitle();
                seen = modal;
                modal->close();
            }
        });
        parts(form).About1->trigger();
        EXPECT_EQ(caption, expected);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(seen.isNull()) << "the closed box freed itself";
    }
}

} // namespace
