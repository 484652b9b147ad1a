// Every shipped language: the secondary windows show their whole texts, and
// Qt's standard buttons speak the same language.
#include "localization/languages.h"
#include "localization/qttranslations.h"
#include "settings/identity.h"
#include "ui/aboutbox.h"
#include "ui/appform.h"
#include "ui/batchform.h"
#include "ui/feedbackform.h"
#include "ui/newversion.h"

#include "support/testwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

// QStringLiteral takes only a string literal, so the build has to define PEELMARK_RESOURCES with
// its quotes.
const QString Resources = QStringLiteral(PEELMARK_RESOURCES);

// What of `widget`'s text does not fit its size, empty when all of it does.
QString Overflow(const QWidget *widget)
{
    const QSize size = widget->size();
    if (const auto *label = qobject_cast<const QLabel *>(widget)) {
        // A label that shows a picture or nothing at all has no text to cut, whatever its size.
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return {};
        // Wrapped text that is too wide grows downwards, so its height at the present width
        // decides: a label 34 high whose text needs 51 gives "needs height 51". A label without
        // word wrap falls through to the size hint below.
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(size.width());
            return needed <= size.height() ? QString() : QStringLiteral("needs height %1").arg(needed);
        }
    } else if (const auto *panel = qobject_cast<const FeedbackPanel *>(widget)) {
        // Only the width is compared for a choice panel; a panel that is too low is not reported.
        return panel->minimumSizeHint().width() <= size.width() ? QString() : QStringLiteral("caption cut");
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        if (button->text().isEmpty())
            return {};
    } else {
        return {};
    }
    // Buttons and single-line labels must fit in both directions: a hint of 90 x 24 in a widget of
    // 80 x 24 gives "needs 90 x 24".
    const QSize hint = widget->sizeHint();
    if (hint.width() <= size.width() && hint.height() <= size.height())
        return {};
    return QStringLiteral("needs %1 x %2").arg(hint.width()).arg(hint.height());
}

// Every button, label and choice panel of a window whose text is cut.
QStringList CutTexts(QWidget *window)
{
    // Layouts settle when a window is shown and its events have run; sizes read earlier could be
    // ones no user sees.
    window->show();
    QCoreApplication::processEvents();
    QStringList cut;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        // isVisibleTo skips widgets that were hidden on purpose, whose size means nothing.
        if (!widget->isVisibleTo(window))
            continue;
        const QString overflow = Overflow(widget);
        if (overflow.isEmpty())
            continue;
        QString text = widget->objectName() + QStringLiteral(" (");
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            text += label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            text += button->text();
        else if (const auto *panel = qobject_cast<const FeedbackPanel *>(widget))
            text += panel->caption();
        // The numbers are filled in before the parts are joined, so a "%1" inside a caption would
        // stay as it is. An entry reads like "name (STOP) in 60 x 24: needs 72 x 24".
        cut.append(text + QStringLiteral(") in ") + QStringLiteral("%1 x %2: ").arg(widget->width()).arg(widget->height())
                   + overflow);
    }
    return cut;
}

void ExpectWhole(QWidget *window, const char *which)
{
    const QStringList cut = CutTexts(window);
    // EXPECT rather than ASSERT, so that one cut text does not keep the other windows and
    // languages from being measured.
    EXPECT_TRUE(cut.isEmpty()) << which << ": " << cut.join(QStringLiteral("; ")).toStdString();
}

class LanguageFitTest : public ::testing::Test
{
protected:
    // The language is state of the whole process. TearDown also runs when an ASSERT ended the test
    // early, so later tests do not inherit the last row's language.
    void TearDown() override
    {
        SetUserInterfaceLanguageForTesting(QString());
        LoadLanguageFileFrom(empty.path(), QString());
        InstallQtTranslations();
    }

    // Starts without any file, so it serves both as a folder without language files and as the
    // main window's own folder. As a member it still exists while TearDown reads its path.
    QTemporaryDir empty;
};

TEST_F(LanguageFitTest, EveryWindowShowsItsWholeTextsAndQtSpeaksTheLanguage)
{
    ASSERT_TRUE(empty.isValid());
    // The rows run one after another in one process, so each row after the first also shows that
    // the language before it has been replaced.
    const struct {
        const char *language;
        const char *yes;   // Qt's own standard Yes button
        const char *about; // the about box's Info button, a translated text
    } cases[] = {
        {"en-US", "&Yes", "Info"},          // no language file: English everywhere
        {"de-DE", "&Ja", "Info"},
        {"es-ES", "&Sí", "Información"},    // the longest caption of its button
        {"fr-FR", "&Oui", "Infos"},
        {"tr-TR", "&Evet", "Bilgi"},
    };
    TAppForm form(test::TestWindowSeams(empty.path()));
    // The product name is part of the popup's text, so its length counts in the fit.
    AppProduct = QStringLiteral("Peelmark");
    AppVersion = QStringLiteral("2.4");
    for (const auto &row : cases) {
        SCOPED_TRACE(row.language);
        // The order matters: first the language is chosen, then the program's texts and Qt's own
        // are loaded for it, and only then are windows built, so that they are created with the
        // new texts.
        SetUserInterfaceLanguageForTesting(QString::fromLatin1(row.language));
        LoadLanguageFileFrom(Resources, QString());
        InstallQtTranslations();

        QDialogButtonBox standard(QDialogButtonBox::Yes);
        EXPECT_EQ(standard.button(QDialogButtonBox::Yes)->text(), QString::fromUtf8(row.yes));

        auto *batch = new TFormBatch(&form);
        // The start button is measured with both captions, because each may need a different
        // width.
        batch->startButton->setText(TranslateText(QStringLiteral("STOP")));
        ExpectWhole(batch, "batch, STOP");
        batch->startButton->setText(QStringLiteral("START"));
        ExpectWhole(batch, "batch");
        // The main window is the parent and would keep each window, in its old language, until the
        // end of the test; deleting it here also takes it off the parent's list of children.
        delete batch;

        auto *feedback = new TFeedbackForm({}, &form);
        ExpectWhole(feedback, "feedback");
        delete feedback;

        auto *about = new TAboutBox({}, &form);
        EXPECT_EQ(about->BitBtn2->text(), QString::fromUtf8(row.about));
        ExpectWhole(about, "about");
        delete about;

        // The popup's closing timer counts this global down while events are processed, so the
        // value is saved here and put back once the popup is gone.
        const qint64 countdown = CloseCountdown;
        auto popup = std::make_unique<TNewVer>(QIcon(), QStringLiteral("9.9"), QString(), [](const QUrl &) {});
        // The popup grows into view when it shows itself, so it is given its full size here;
        // otherwise its texts could be measured in a window that is still narrow.
        popup->setGeometry(QRect(popup->pos(), QSize(320, 68)));
        EXPECT_EQ(CutTexts(popup.get()), QStringList()) << "popup";
        popup.reset();
        CloseCountdown = countdown;
    }
}

} // namespace
