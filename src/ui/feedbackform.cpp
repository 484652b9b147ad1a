/*
 * Shows a dialog in which the user picks like, dislike or neither, writes a message, may add an
 * e-mail address, and sends it all to the feedback service. The constructor builds the controls,
 * sets the translated texts, then fixes the size from them. BitBtn1Click() checks the input and
 * starts one request, whose two endings both lead to requestEnded(); closing the window or
 * quitting goes to abandonRequest() instead. setSending() locks and frees the controls around a
 * request. The message length is held twice: LimitedMemo trims pastes before they go in,
 * limitMemo() cuts other additions afterwards.
 */
#include "ui/feedbackform.h"

#include "localization/languages.h"
#include "online/serviceaddress.h"
#include "online/servicerequest.h"
#include "settings/identity.h"
#include "text/whitespace.h"
#include "ui/busycursor.h"
#include "ui/feedbackrules.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/screenfit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace peelmark {

namespace {

// A picture drawn from its SVG source on every paint, stretched to the
// widget, so that it stays sharp at any scale. Presses go to the parent.
class SvgImage : public QWidget
{
public:
    SvgImage(const QString &resource, QWidget *parent)
        : QWidget(parent)
        , m_renderer(new QSvgRenderer(resource, this))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_renderer->render(&painter, QRectF(rect()));
    }

private:
    QSvgRenderer *m_renderer;
};

// Margin of every control of the window, on each side (pixels at 96 dpi).
constexpr int kMargin = 3;

// The message box's length as the message is sent: each line break as CR LF.
int MemoLength(const QTextDocument *document)
{
    // characterCount() includes the document's closing separator, hence the first - 1; each break
    // is counted once in it and once more through blockCount() - 1. `ab`, break, `cd` gives 6 - 1
    // + 2 - 1 = 6.
    return document->characterCount() - 1 + document->blockCount() - 1;
}

// The message box. Pasted and dropped text is cut to the room that is left
// before it goes in: inserting a large paste whole and cutting it afterwards
// kept the window busy for half a minute laying out a 256 KB line.
class LimitedMemo : public QPlainTextEdit
{
public:
    LimitedMemo(int maxLength, QWidget *parent)
        : QPlainTextEdit(parent)
        , m_maxLength(maxLength)
    {
    }

protected:
    void insertFromMimeData(const QMimeData *source) override
    {
        if (!source || !source->hasText())
            return;
        QTextCursor cursor = textCursor();
        // The selection goes, so its room is free; its breaks are U+2029 here.
        const QString selected = cursor.selectedText();
        // `a`, break, `b` selected is 3 characters here but frees 4, as the break is sent as two.
        const qsizetype freed = selected.size() + selected.count(QChar::ParagraphSeparator);
        // With a limit of 10, 8 in use and 4 freed, 6 may go in.
        qsizetype room = m_maxLength - (MemoLength(document()) - freed);

        const QString text = source->text();
        QString fitting;
        fitting.reserve(std::min<qsizetype>(std::max<qsizetype>(room, 0), text.size()));
        for (qsizetype i = 0; i < text.size() && room > 0; ++i) {
            QChar c = text.at(i);
            // CR LF, a lone CR and LF each become one break, the form the cursor inserts as a new
            // line.
            if (c == u'\r') {
                if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                    ++i;
                c = u'\n';
            }
            const qsizetype cost = c == u'\n' ? 2 : 1;
            // Stops rather than split something: a break needs room for 2, and so does a surrogate
            // pair, whose first half alone would be a broken character. With room 3, `a`, break,
            // `b` puts in `a` and the break.
            if (cost > room || (c.isHighSurrogate() && room < 2))
                break;
            fitting.append(c);
            room -= cost;
        }
        // insertText() replaces the selection, which is why its length was counted as free.
        cursor.insertText(fitting);
        setTextCursor(cursor);
        ensureCursorVisible();
    }

private:
    int m_maxLength;
};

} // namespace

FeedbackPanel::FeedbackPanel(const QString &picture, QWidget *parent)
    : QFrame(parent)
    , m_image(new SvgImage(picture, this))
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setCursor(Qt::PointingHandCursor);
    setFont(TahomaFont(16));
    m_image->setFixedSize(32, 32);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(m_image);
    layout->addStretch();
    setSelected(false);
}

void FeedbackPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    // The size hints depend on the caption, so the layout has to ask again.
    updateGeometry();
    update();
}

// The colours of the active group: a panel disabled while a request waits
// keeps its choice and its look.
bool FeedbackPanel::isSelected() const
{
    const QPalette &colours = palette();
    // There is no separate flag: a panel is selected when its background has the highlight colour,
    // so a change to the palette from elsewhere could change the choice.
    return colours.color(QPalette::Active, QPalette::Window) == colours.color(QPalette::Active, QPalette::Highlight);
}

void FeedbackPanel::setSelected(bool selected)
{
    QPalette colours = palette();
    // setColor() without a group sets the colour for all groups, so a disabled panel looks as it
    // did enabled.
    colours.setColor(QPalette::Window,
                     colours.color(QPalette::Active, selected ? QPalette::Highlight : QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     colours.color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::WindowText));
    setPalette(colours);
    setFrameShadow(selected ? QFrame::Sunken : QFrame::Raised);
    update();
}

QSize FeedbackPanel::sizeHint() const
{
    // Room for the picture on both sides keeps the caption centred on the panel.
    const int pictureRoom = 2 * (frameWidth() + kMargin + m_image->width() + kMargin);
    // With a frame of 1 that is 2 * (1 + 3 + 32 + 3) = 78 beside the caption.
    return {pictureRoom + fontMetrics().horizontalAdvance(m_caption), 40};
}

QSize FeedbackPanel::minimumSizeHint() const
{
    // Room for the picture on one side only, 1 + 9 + 32 = 42 beside the caption: paintEvent() then
    // centres the caption right of the picture.
    return {frameWidth() + 3 * kMargin + m_image->width() + fontMetrics().horizontalAdvance(m_caption), 40};
}

void FeedbackPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    drawFrame(&painter);
    // The caption is centred on the whole panel, as long as that keeps it
    // clear of the picture; a longer one is centred right of the picture.
    QRect area = contentsRect();
    // right() is the last pixel inside the rectangle, so + 1 gives the first one past the picture.
    const int pictureRight = m_image->geometry().right() + 1 + kMargin;
    const int captionWidth = fontMetrics().horizontalAdvance(m_caption);
    // Example with pictureRight 39 and an area 198 wide: a caption of 100 leaves 49 on the left
    // and stays centred on the panel, one of 130 leaves 34 and moves.
    if ((area.width() - captionWidth) / 2 < pictureRight)
        area.setLeft(pictureRight);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area, Qt::AlignCenter,
                     fontMetrics().elidedText(m_caption, Qt::ElideRight, area.width()));
}

void FeedbackPanel::mousePressEvent(QMouseEvent *event)
{
    // Reports any button; the form's handlers take only the left one. Accepting the event keeps it
    // from going on to the parent.
    Q_EMIT mousePressed(event->button());
    event->accept();
}

TFeedbackForm::TFeedbackForm(FeedbackFormSeams seams, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_seams(std::move(seams))
{
    // The window deletes itself when closed, so it must be made with new and not used after.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("FeedbackForm"));
    setFont(TahomaFont(11));
    // The texts must be in before the size is taken below, since minimumSize() depends on them.
    createWidgets();
    FormCreate();

    // Client area of 525 x 326 at 96 dpi, wider or taller only when the texts
    // of the interface language need it; a fixed border.
    const QSize needed = layout()->minimumSize();
    setFixedSize(qMax(525, needed.width()), qMax(326, needed.height()));
    PlaceOnScreen(this, size());
    // A program that is ending waits for no reply and shows none.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TFeedbackForm::abandonRequest);
}

TFeedbackForm::~TFeedbackForm() = default;

void TFeedbackForm::closeEvent(QCloseEvent *event)
{
    // Before the base class, so that no reply comes in for a window that is closing.
    abandonRequest();
    QDialog::closeEvent(event);
}

void TFeedbackForm::createWidgets()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(46);
    Panel4 = new FeedbackPanel(QStringLiteral(":/images/smile.svg"), Panel3);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Image1 = Panel4->image();
    Image1->setObjectName(QStringLiteral("Image1"));
    Panel5 = new FeedbackPanel(QStringLiteral(":/images/frown.svg"), Panel3);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Image2 = Panel5->image();
    Image2->setObjectName(QStringLiteral("Image2"));
    auto *choices = new QHBoxLayout(Panel3);
    choices->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    choices->setSpacing(2 * kMargin);
    choices->addWidget(Panel4, 1);
    choices->addWidget(Panel5, 1);
    root->addWidget(Panel3);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    body->setSpacing(2 * kMargin);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(TahomaFont(16));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(TahomaFont(13, true));
    Memo1 = new LimitedMemo(MemoMaxLength, this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(TahomaFont(13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control instead of going into the message.
    Memo1->setTabChangesFocus(true);
    body->addWidget(Label1);
    body->addWidget(Label2);
    body->addWidget(Memo1, 1);
    root->addLayout(body, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(30);
    Label3 = new QLabel(Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(TahomaFont(13));
    Label3->setAlignment(Qt::AlignCenter);
    Label3->setMinimumWidth(107);
    Label3->setFixedHeight(24);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(TahomaFont(13));
    Edit1->setMaxLength(EmailMaxLength);
    auto *email = new QHBoxLayout(Panel1);
    email->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    email->setSpacing(2 * kMargin);
    email->addWidget(Label3);
    email->addWidget(Edit1, 1);
    root->addWidget(Panel1);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(39);
    BitBtn1 = new QPushButton(Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(TahomaFont(16));
    BitBtn1->setIcon(AppIcon(QStringLiteral("feedback")));
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setFixedSize(172, 33);
    // Enter in the address box does not send; only the button itself does.
    BitBtn1->setAutoDefault(false);
    auto *buttons = new QHBoxLayout(Panel2);
    buttons->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    root->addWidget(Panel2);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
    setTabOrder(BitBtn1, Panel4);
    setTabOrder(Panel4, Panel5);

    connect(Panel4, &FeedbackPanel::mousePressed, this, &TFeedbackForm::Image1MouseDown);
    connect(Panel5, &FeedbackPanel::mousePressed, this, &TFeedbackForm::Image2MouseDown);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::BitBtn1Click);
    // Catches typing and other edits that don't pass through LimitedMemo's paste. The count of
    // removed characters is not needed.
    connect(Memo1->document(), &QTextDocument::contentsChange, this,
            [this](int position, int, int added) { limitMemo(position, added); });
    for (QWidget *widget : {static_cast<QWidget *>(Memo1), static_cast<QWidget *>(Edit1),
                            static_cast<QWidget *>(BitBtn1)})
        widget->installEventFilter(this);
    Memo1->setFocus();
}

void TFeedbackForm::FormCreate()
{
    setWindowTitle(AppProduct + u' ' + TranslateText(QStringLiteral("feedback")));
    Label1->setText(TranslateText(QStringLiteral("We would really appreciate your feedback.")));
    Label2->setText(TranslateText(QStringLiteral("What did you like or dislike?")));
    Label3->setText(TranslateText(QStringLiteral("Include my e-mail:")));
    BitBtn1->setText(TranslateText(QStringLiteral("Send")));
    Panel4->setCaption(TranslateText(QStringLiteral("I like it!")));
    Panel5->setCaption(TranslateText(QStringLiteral("I dislike it!")));
}

// At most one panel is selected: Like, then Dislike gives Dislike alone, and a second press on
// Dislike gives neither.
void TFeedbackForm::togglePanel(FeedbackPanel *panel, FeedbackPanel *other)
{
    if (panel->isSelected()) {
        panel->setSelected(false);
        return;
    }
    panel->setSelected(true);
    if (other->isSelected())
        other->setSelected(false);
}

void TFeedbackForm::Image1MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        togglePanel(Panel4, Panel5);
}

void TFeedbackForm::Image2MouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        togglePanel(Panel5, Panel4);
}

void TFeedbackForm::BitBtn1Click()
{
    // One request at a time (the button is disabled while one waits).
    if (m_request)
        return;
    const QString likeText = ChoicePhrase(QStringLiteral("I like it!"), Panel4->caption());
    const QString dislikeText = ChoicePhrase(QStringLiteral("I dislike it!"), Panel5->caption());
    QString memoText = Memo1->toPlainText();
    // toPlainText() gives a break as LF; the text is sent with CR LF, which is how MemoLength()
    // counts it.
    memoText.replace(u'\n', QStringLiteral("\r\n"));
    // Trimmed before the check, so a message that trims to nothing is refused like an empty one.
    const QString message = TrimControls(memoText).toString();
    // togglePanel() keeps the two apart, so the order of these tests decides nothing.
    const FeedbackChoice choice = Panel5->isSelected()   ? FeedbackChoice::Dislike
                                  : Panel4->isSelected() ? FeedbackChoice::Like
                                                         : FeedbackChoice::None;
    if (message.isEmpty()) {
        Memo1->setFocus();
        if (m_seams.beep)
            m_seams.beep();
        else
            QApplication::beep();
        return;
    }

    const QString email = TrimControls(Edit1->text()).toString();
    // The address is optional: only one that is given gets checked.
    if (!email.isEmpty() && !IsValidEmailAddress(email)) {
        Edit1->setFocus();
        showMessage(QMessageBox::Critical, TranslateText(QStringLiteral("Failure")),
                    TranslateText(QStringLiteral("Invalid e-mail address!")));
        return;
    }

    const QStringList fields =
        FeedbackFields(AppTitle, AppVersion, FeedbackMessage(choice, likeText, dislikeText, message), email);
    m_request = new ServiceRequest(FeedbackAddress(), fields, kFeedbackTimeoutMs, this);
    // Both attempts failing is the same to the user as any reply but "OK".
    connect(m_request, &ServiceRequest::finished, this, &TFeedbackForm::requestEnded);
    connect(m_request, &ServiceRequest::failed, this, [this] { requestEnded(QString()); });
    // The controls are locked and both signals connected before start(), so even a request that
    // fails at once finds the form ready.
    setSending(true);
    m_request->start();
}

void TFeedbackForm::requestEnded(const QString &reply)
{
    // The request is still sending the signal that brought us here.
    m_request->deleteLater();
    // Cleared before any message box: the box runs its own event loop, and closing or quitting in
    // it must not find the request that already awaits deletion.
    m_request = nullptr;
    setSending(false);

    if (IsFeedbackDelivered(reply)) {
        showMessage(QMessageBox::Information, TranslateText(QStringLiteral("Success")),
                    TranslateText(QStringLiteral("Your feedback is received.")) + QStringLiteral("\n\n")
                        + TranslateText(QStringLiteral("Thank you!")));
        // Only success closes the window; after a failure the message stays in place for another
        // try.
        close();
    } else {
        showMessage(QMessageBox::Critical, TranslateText(QStringLiteral("Failure")),
                    TranslateText(QStringLiteral("Something went wrong. Your feedback could not be delivered."))
                        + QStringLiteral("\n\n") + TranslateText(QStringLiteral("Please try again later.")));
    }
}

void TFeedbackForm::abandonRequest()
{
    if (!m_request)
        return;
    // Deleted directly, unlike in requestEnded(): its connections go with it, so no reply reaches
    // the form afterwards. A second call finds null and does nothing.
    delete m_request;
    m_request = nullptr;
    setSending(false);
}

void TFeedbackForm::setSending(bool sending)
{
    if (sending) {
        // Saved first, as disabling the focused control takes the focus from it.
        m_focusBeforeSending = focusWidget();
        m_busy = std::make_unique<BusyCursor>();
    }
    // Escape and the close button still reach the window itself, which
    // closes and so abandons the request.
    for (QWidget *control : {static_cast<QWidget *>(Panel4), static_cast<QWidget *>(Panel5),
                             static_cast<QWidget *>(Memo1), static_cast<QWidget *>(Edit1),
                             static_cast<QWidget *>(BitBtn1)})
        control->setEnabled(!sending);
    if (!sending) {
        m_busy.reset();
        // Comes after the controls are enabled again, since a disabled one can't take the focus.
        if (m_focusBeforeSending)
            m_focusBeforeSending->setFocus();
    }
}

void TFeedbackForm::showMessage(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    if (m_seams.runMessageBox)
        m_seams.runMessageBox(box);
    else
        box.exec();
}

void TFeedbackForm::limitMemo(int position, int added)
{
    // Removing text below raises contentsChange again, and the flag stops that inner call. A pure
    // deletion adds nothing that could need cutting.
    if (m_limitingMemo || added == 0)
        return;
    QTextDocument *document = Memo1->document();
    // Counted as the text is sent: each line break as CR LF.
    auto length = [document] { return MemoLength(document); };
    if (length() <= MemoMaxLength)
        return;
    m_limitingMemo = true;
    int end = position + added;
    QTextCursor cursor(document);
    while (length() > MemoMaxLength && end > position) {
        // The cut comes from the end of what was just added, so older text on both sides stays.
        // With 3 too many and 10 added at 100, the text between positions 107 and 110 goes. A
        // break takes one position but counts two, so a cut with breaks can remove more than the
        // excess.
        const int excess = qMin(length() - MemoMaxLength, end - position);
        cursor.setPosition(end - excess);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        end -= excess;
    }
    m_limitingMemo = false;
}

bool TFeedbackForm::eventFilter(QObject *watched, QEvent *event)
{
    // Escape in the memo, the address box or on the button closes the window.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && (watched == Memo1 || watched == Edit1 || watched == BitBtn1)) {
        // close() leads to closeEvent(), which abandons a waiting request. Returning true keeps
        // the key from the control and from the dialog's own Escape handling.
        close();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace peelmark
