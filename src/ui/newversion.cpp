/*
 * Shows a small frameless popup that announces a new version, lets the user drag it or click
 * through to a web address, and closes it after a countdown. The constructor builds the widgets,
 * lets FormCreate() fill and place them, then starts three timers: one reveals the window once,
 * one counts the seconds down, one recolours the link under the cursor. Both reveal and timed
 * close run through animate(), which takes the current geometry as the full size. Mouse events of
 * the window and its parts meet in eventFilter(), which separates link clicks from drags.
 */
#include "ui/newversion.h"

#include "localization/languages.h"
#include "online/serviceaddress.h"
#include "platform/servicehost.h"
#include "settings/identity.h"
#include "ui/fonts.h"

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace peelmark {

// Shared by all popups of the process: a later one goes on from the count an earlier one left.
qint64 CloseCountdown = 11;

namespace {

// The fixed parts add up to this: 1 + 3 + 60 + 3 + 230 + 22 + 1 = 320 across, and 1 + 66 + 1 = 68
// down. Change one and the other has to follow.
constexpr QSize kClientSize(320, 68);
constexpr int kAnimationMs = 100;

// A panel without bevel: a plain container.
QWidget *Panel(QWidget *parent, const char *name)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    return panel;
}

} // namespace

QString PopupAddress(const QString &downloadAddress, const QString &serviceHost)
{
    // Lower case serves the comparison only; the address is returned as given, since its path may
    // depend on case. Anything without a web scheme, an empty string included, leads to the home
    // page.
    const QString lower = downloadAddress.toLower();
    if (lower.startsWith(QLatin1String("http://")) || lower.startsWith(QLatin1String("https://")))
        return downloadAddress;
    return HomePageAddress(serviceHost);
}

QPoint PopupPosition(const QRect &screen, const QSize &size)
{
    // On a screen 1920 wide starting at 0, a popup 320 wide gets x = 1920 - 320 - 5 = 1595.
    // QRect::right() would be one pixel less than left + width.
    return {screen.left() + screen.width() - size.width() - 5, screen.top() + 5};
}

QRect RevealGeometry(const QRect &full, qreal fraction)
{
    // With `full` 320 wide at x = 1595, a fraction of 0.25 gives a width of 80 at x = 1595 + 120 =
    // 1715. The minimum of 1 keeps the rectangle from becoming empty at fraction 0.
    const int width = std::max(1, qRound(full.width() * std::clamp(fraction, 0.0, 1.0)));
    return {full.left() + (full.width() - width) / 2, full.top(), width, full.height()};
}

TNewVer::TNewVer(const QIcon &icon, const QString &announcedVersion, const QString &downloadAddress,
                 std::function<void(const QUrl &)> openUrl, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , m_announcedVersion(announcedVersion)
    , m_downloadAddress(downloadAddress)
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("NewVer"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The popup never keeps the program running once the main window is gone.
    setAttribute(Qt::WA_QuitOnClose, false);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(TahomaFont(11));
    setCursor(Qt::ArrowCursor);

    // The content sits in Panel1 at the full size; while the window grows or
    // shrinks, Panel1 is moved against it so its centre stays in place.
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    static_cast<QFrame *>(Panel1)->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Placed by hand and not by a layout of the popup, so a narrower window cuts the content off
    // instead of squeezing it.
    Panel1->setGeometry(QRect(QPoint(), kClientSize));
    auto *row = new QHBoxLayout(Panel1);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    row->addSpacing(3);
    row->addWidget(Image1, 0, Qt::AlignVCenter);
    row->addSpacing(3);

    Panel2 = Panel(Panel1, "Panel2");
    Panel2->setFixedSize(230, 66);
    auto *column = new QVBoxLayout(Panel2);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(TahomaFont(13, true));
    Label1->setFixedHeight(16);
    Label1->setContentsMargins(3, 0, 3, 0);
    column->addSpacing(3);
    column->addWidget(Label1);
    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    QFont linkFont = TahomaFont(13);
    linkFont.setUnderline(true);
    Label2->setFont(linkFont);
    Label2->setCursor(Qt::PointingHandCursor);
    // Takes the height left in Panel2, 66 - 3 - 16 = 47 pixels, which leaves room for wrapped
    // text.
    column->addWidget(Label2, 1);
    row->addWidget(Panel2);

    Panel3 = Panel(Panel1, "Panel3");
    Panel3->setFixedWidth(22);
    auto *buttons = new QVBoxLayout(Panel3);
    buttons->setContentsMargins(0, 0, 0, 0);
    Button1 = new QToolButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(22, 22);
    Button1->setIcon(QIcon(QStringLiteral(":/images/close.svg")));
    Button1->setIconSize(QSize(16, 16));
    Button1->setAutoRaise(true);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(Button1);
    buttons->addStretch(1);
    row->addWidget(Panel3);
    row->addStretch(1);

    // Button1 is left out, so it receives its own clicks and a press on it starts no drag.
    for (QObject *dragSource : {static_cast<QObject *>(this), static_cast<QObject *>(Panel1),
                                static_cast<QObject *>(Image1), static_cast<QObject *>(Label1),
                                static_cast<QObject *>(Panel3), static_cast<QObject *>(Panel2),
                                static_cast<QObject *>(Label2)})
        dragSource->installEventFilter(this);
    connect(Button1, &QToolButton::clicked, this, &TNewVer::Button1Click);

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    // Fires only once the event loop runs, so the constructor and its caller finish before the
    // window appears.
    TimerStart->setInterval(1);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::TimerStartTimer);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::TimerCloseTimer);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::TimerLinkTimer);

    FormCreate(icon);

    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

void TNewVer::FormCreate(const QIcon &icon)
{
    Image1->setPixmap(icon.pixmap(QSize(48, 48), devicePixelRatioF()));
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect screen = primary ? primary->geometry() : QRect(QPoint(), QSize(1024, 768));
    setGeometry(QRect(PopupPosition(screen, kClientSize), kClientSize));
    Label1->setText(TranslateText(QStringLiteral("UPDATE AVAILABLE")));
    // The version stays on the line of the product's name: a no-break space
    // keeps a longer translation from wrapping it onto a line of its own.
    Label2->setText(TranslateText(QStringLiteral("Click to download")) + QLatin1Char(' ') + AppProduct
                    + QChar(QChar::Nbsp) + m_announcedVersion);
    // Colours the link now instead of at the first tick of TimerLink.
    TimerLinkTimer();
}

void TNewVer::animate(bool grow, std::function<void()> finished)
{
    // An animation still running is completed first, its close included.
    if (m_animation)
        m_animation->setCurrentTime(m_animation->totalDuration());
    // No animation is running any more, so this is the full size. Read in the middle of one, a
    // partial width would become the new full size.
    const QRect full = geometry();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(grow ? 0.0 : 1.0);
    m_animation->setEndValue(grow ? 1.0 : 0.0);
    // Moves Panel1 left by as much as the window's edge moved right: with the edge at 1715 instead
    // of 1595, Panel1 goes to -120 and stays at 1595 on the screen.
    auto apply = [this, full](qreal fraction) {
        const QRect shown = RevealGeometry(full, fraction);
        setGeometry(shown);
        Panel1->move(full.left() - shown.left(), 0);
    };
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [apply](const QVariant &value) { apply(value.toReal()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this, full, finished] {
        // Runs before the size is restored, so a closing window is hidden while still a thin line
        // and does not flash up in full. The callback must not delete the popup directly, because
        // its members are used afterwards.
        if (finished)
            finished();
        // Back at full size, for a later drag or a repeated close.
        setGeometry(full);
        Panel1->move(0, 0);
        // Deleted later because the animation is still emitting the signal that led here.
        m_animation->deleteLater();
        m_animation = nullptr;
    });
    apply(grow ? 0.0 : 1.0);
    m_animation->start();
}

void TNewVer::TimerStartTimer()
{
    TimerStart->stop();
    // Shown without activation: the keyboard focus stays where it was.
    animate(true, {});
    // Comes after animate(), which has already cut the window to one pixel in width; shown
    // earlier, it could appear at full size first.
    show();
}

void TNewVer::TimerCloseTimer()
{
    --CloseCountdown;
    if (CloseCountdown == 0) {
        // Stopped at zero, so that no further tick arrives during the shrinking and the close is
        // started once.
        TimerClose->stop();
        animate(false, [this] { close(); });
    }
}

void TNewVer::TimerLinkTimer()
{
    // Polling the cursor also catches the window moving under a mouse that stands still, as in a
    // reveal.
    const bool over = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette palette = Label2->palette();
    // The local variable hides the method of the same name, hence the qualified call. Both colours
    // come from the popup's palette, because the label's own has been overwritten by earlier
    // ticks.
    palette.setColor(QPalette::WindowText, QWidget::palette().color(over ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(palette);
}

void TNewVer::Label2Click()
{
    const QUrl address(PopupAddress(m_downloadAddress, ServiceHost()));
    // A browser that cannot be started is not reported.
    try {
        if (m_openUrl)
            m_openUrl(address);
        else
            QDesktopServices::openUrl(address);
    } catch (...) {
    }
    // Reached after a failed start of the browser too, and closes at once without the shrinking.
    close();
}

void TNewVer::Button1Click()
{
    close();
}

bool TNewVer::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease
        && type != QEvent::MouseButtonDblClick)
        return QWidget::eventFilter(watched, event);
    // The cast is valid because only the four mouse event types get past the test above.
    auto *mouse = static_cast<QMouseEvent *>(event);

    // The link text and its panel take their own presses, so that these
    // never reach the panels behind them and start a drag.
    if (watched == Label2 || watched == Panel2) {
        // The label holds the mouse from press to release, so the release can lie outside it;
        // moving away before letting go calls the click off.
        if (watched == Label2 && type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton
            && Label2->rect().contains(mouse->position().toPoint()))
            Label2Click();
        return true;
    }

    // Global coordinates, because local ones would shift along with the window while it is
    // dragged.
    const QPoint global = mouse->globalPosition().toPoint();
    switch (type) {
    case QEvent::MouseButtonPress:
    // Qt sends a double click in place of the second press, so it has to start a drag as well.
    case QEvent::MouseButtonDblClick:
        Drag.press(mouse->button(), global);
        break;
    case QEvent::MouseMove:
        Drag.move(global);
        break;
    default:
        Drag.release();
        break;
    }
    // Consumed here; otherwise an event a label ignores would pass to its parent panel, enter this
    // filter again and be handled twice.
    return true;
}

} // namespace peelmark
