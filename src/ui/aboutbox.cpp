/*
 * Builds a fixed-size dialog from hand-placed child widgets and keeps an animation running in the
 * area around its panel. The constructor creates the widgets, then fills in captions, pictures and
 * the animation grid, so every later handler can rely on them. From there two timers drive it: one
 * steps the matrix into an off-screen surface that paintEvent copies to the window, the other
 * moves the panel sideways to uncover the picture beneath. Pictures and surface depend on the
 * screen's scale and are made again when it changes. Web pages, the licence file and message boxes
 * go out through the seams, or through Qt where a seam is empty.
 */
#include "ui/aboutbox.h"

#include "localization/languages.h"
#include "platform/servicehost.h"
#include "settings/identity.h"
#include "ui/fonts.h"
#include "ui/matrixsurface.h"
#include "ui/popupbelowbutton.h"
#include "ui/screenfit.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <QtMath>

namespace peelmark {

namespace {

// The panel sits in the middle of the client area: (446 - 350) / 2 gives its x of 48, and (374 -
// 291) / 2 = 41.5 is rounded up to its y of 42. ImageEggDblClick computes the same x again, so a
// change to one of these sizes has to keep the two in step.
constexpr QSize kClientSize(446, 374);
constexpr QRect kPanel1(48, 42, 350, 291);
constexpr QSize kPanelEgg(324, 220);
constexpr int kAnimationStepMs = 50;
constexpr int kSlideStepMs = 5;
constexpr int kSlideStepPixels = 5;

// Sizes are in pixels, not points, because the widgets have fixed pixel geometry and the text must
// keep its proportion to them. Qt tries the families in order and takes the first one installed.
QFont AboutFont(const QStringList &families, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelSize);
    return font;
}

// An SVG picture of the resources drawn at `size` for a screen of `scale`
// device pixels per pixel, so that it stays sharp at every scale.
QPixmap RenderPicture(const QString &resource, QSize size, qreal scale)
{
    // Sizes are rounded up so that no fraction of a pixel is cut off: 344 x 105 at scale 1.25
    // needs 430 x 131.25 and gets 430 x 132.
    QSvgRenderer renderer(resource);
    QImage image(QSize(qCeil(size.width() * scale), qCeil(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    // Has to be set before the painter is opened: from then on the painter works in unscaled
    // coordinates, which is why the target rectangle below is plain `size`.
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, and the SVG need not cover all of them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return QPixmap::fromImage(image);
}

// The selectors match object names, so a name given in createWidgets must stay equal to the one
// here or the widget silently loses its style.
const char kStyleSheet[] = R"(
#BitBtn1, #BitBtn2 {
    color: white;
    background-color: #121812;
    border: 1px solid #355235;
    border-radius: 4px;
    padding: 0 12px;
}
#BitBtn1:hover, #BitBtn2:hover { background-color: #1b281b; border-color: #5fa35f; }
#BitBtn1:pressed, #BitBtn2:pressed { background-color: #0a0f0a; }
#BitBtn1:focus, #BitBtn2:focus { border-color: #8be08b; outline: none; }
QMenu#PopupMenu1 {
    color: white;
    background-color: #101510;
    border: 1px solid #355235;
    padding: 3px 0;
}
QMenu#PopupMenu1::item { padding: 5px 22px 5px 16px; }
QMenu#PopupMenu1::item:selected { background-color: #24452a; }
#Bevel1 { border: 1px solid #3f4a3f; background-color: #0b0d0b; }
#Label5 { color: lime; }
)";

} // namespace

// The initializers rely on the order of the members in the class: m_seams is filled first because
// m_matrix reads the seed from it, not from the moved-from parameter.
TAboutBox::TAboutBox(AboutBoxSeams seams, QWidget *parent)
    : QDialog(parent)
    , m_seams(std::move(seams))
    , m_matrix(m_seams.seed ? *m_seams.seed : QRandomGenerator::global()->generate())
    , m_surface(std::make_unique<MatrixSurface>(TahomaFont(MatrixAnimation::CharHeight),
                                                [this](const QRect &rect) { update(rect); }))
{
    setObjectName(QStringLiteral("AboutBox"));
    // Qt deletes the object after it closes, so it must be created with new, and a pointer kept by
    // the caller dangles from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    // A tool window with only the close button; the size never changes.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Comes before FormCreate, which takes the surface's size and the centre for PanelEgg from the
    // window's size.
    setFixedSize(kClientSize);
    setFont(TahomaFont(11));
    // The image covers every pixel that is not a child.
    setAttribute(Qt::WA_OpaquePaintEvent);
    createWidgets();
    FormCreate();

    PlaceOnScreen(this, kClientSize);
}

// Defined here because the header only forward-declares MatrixSurface, and unique_ptr needs the
// complete type to delete it.
TAboutBox::~TAboutBox() = default;

// Creates the widgets without captions or pictures, which FormCreate adds. Each one has a Qt
// parent that deletes it, so the raw pointers own nothing.
void TAboutBox::createWidgets()
{
    setStyleSheet(QString::fromLatin1(kStyleSheet));

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::white);

    // PanelEgg first, so that Panel1 lies above it.
    PanelEgg = new QWidget(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->setPalette(black);
    PanelEgg->setAutoFillBackground(true);
    PanelEgg->resize(kPanelEgg);
    PanelEgg->hide();
    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    ImageEgg->setGeometry(2, 3, 320, 214);
    ImageEgg->installEventFilter(this);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setPalette(black);
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(kPanel1);

    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 0, 344, 105);

    // One pixel larger than Image1 on every side and created before it, so it lies underneath and
    // only its border shows around the icon.
    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(9, 122, 34, 34);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->installEventFilter(this);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFont(TahomaFont(16));
    Label2->setPalette(black);

    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 226, 122, 33);
    BitBtn1->setFont(TahomaFont(16));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::close);

    BitBtn2 = new QPushButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 226, 122, 33);
    BitBtn2->setFont(TahomaFont(16));
    // Buttons in a QDialog are auto-default; without this, Info would take over the Enter key from
    // OK whenever it has the focus.
    BitBtn2->setAutoDefault(false);
    // The arrow on the right of the caption.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    BitBtn2->setIcon(QIcon(QStringLiteral(":/images/arrow.svg")));
    BitBtn2->setIconSize(QSize(12, 12));
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    // The label fills the bottom 20 pixels of the panel (y = 291 - 20 = 271) over its full width,
    // so the whole strip reacts as the link, not just the text.
    Label5->setGeometry(0, kPanel1.height() - 20, kPanel1.width(), 20);
    Label5->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont linkFont = AboutFont({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                                QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")},
                               11);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Credits1 = PopupMenu1->addAction(QString());
    Credits1->setObjectName(QStringLiteral("Credits1"));
    Howtouninstall1 = PopupMenu1->addAction(QString());
    Howtouninstall1->setObjectName(QStringLiteral("Howtouninstall1"));
    LicensePrivacyPolicy1 = PopupMenu1->addAction(QString());
    LicensePrivacyPolicy1->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));
    connect(Credits1, &QAction::triggered, this, &TAboutBox::Credits1Click);
    connect(Howtouninstall1, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    connect(LicensePrivacyPolicy1, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);

    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    // Only the interval is set here; the slide starts with a double-click. tmTimer, in contrast,
    // gets its interval in StartMatrix and runs from construction on.
    TimerEgg->setInterval(kSlideStepMs);
    TimerEgg->setTimerType(Qt::PreciseTimer);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);
}

void TAboutBox::FormCreate()
{
    m_matrix.MatrixChars = QStringLiteral("zuz");
    StartMatrix();

    // The placeholder is replaced after translation, so each language can put the product name
    // where its grammar wants it.
    setWindowTitle(TranslateText(QStringLiteral("About %s")).replace(QLatin1String("%s"), AppProduct));
    Label2->setText(AppProduct + QLatin1Char(' ') + AppVersion);
    BitBtn1->setText(TranslateText(QStringLiteral("OK")));
    BitBtn2->setText(TranslateText(QStringLiteral("Info")));
    Credits1->setText(TranslateText(QStringLiteral("Acknowledgements...")));
    Howtouninstall1->setText(TranslateText(QStringLiteral("How to uninstall...")));
    LicensePrivacyPolicy1->setText(TranslateText(QStringLiteral("License...")));
    // A caption longer than its button (a translation) widens the button;
    // the second one moves along.
    const QRect ok = BitBtn1->geometry();
    // The size hint depends on caption, font and style sheet, so all three must be set by now.
    const int okWidth = std::max(ok.width(), BitBtn1->sizeHint().width());
    const int infoWidth = std::max(BitBtn2->width(), BitBtn2->sizeHint().width());
    // QRect::right() is left + width - 1, hence the extra 1: 177 - 170 - 1 = 6 pixels. Were OK to
    // grow to 150, Info would move to 49 + 150 + 6 = 205.
    const int gap = BitBtn2->x() - ok.right() - 1;
    BitBtn1->resize(okWidth, ok.height());
    BitBtn2->setGeometry(ok.left() + okWidth + gap, BitBtn2->y(), infoWidth, BitBtn2->height());
    Label5->setText(ServiceHost());
    Label5->setToolTip(MakerPage().toString());
    HighDPIImageYukle();

    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);
}

// `path` comes without a leading slash, since the one after the host is added here; the empty
// default gives the home page.
QUrl TAboutBox::MakerPage(const QString &path)
{
    return QUrl(QStringLiteral("https://") + ServiceHost() + QLatin1Char('/') + path);
}

void TAboutBox::HighDPIImageYukle()
{
    // Remembers the scale the pictures are made for; FormAfterMonitorDpiChanged compares against
    // it to tell whether they are out of date.
    m_imagesScale = devicePixelRatioF();
    Image1->setPixmap(QApplication::windowIcon().pixmap(Image1->size(), m_imagesScale));
    Image2->setPixmap(RenderPicture(QStringLiteral(":/images/logo.svg"), Image2->size(), m_imagesScale));
    ImageEgg->setPixmap(RenderPicture(QStringLiteral(":/images/cat.svg"), ImageEgg->size(), m_imagesScale));
}

const QImage &TAboutBox::matrixImage() const
{
    return m_surface->image();
}

void TAboutBox::StartMatrix()
{
    // The surface needs its size and scale before the matrix is given it to draw on.
    m_surface->resize(size(), devicePixelRatioF());
    // The grid takes the window's size when the animation starts. Before the
    // window is shown its outer size is its client size.
    const QSize outer = frameGeometry().size();
    m_matrix.StartMatrix(outer.width(), outer.height(), *m_surface);
    tmTimer->start(kAnimationStepMs);
}

// Used after a resize or a change of scale. The timer is left running, and unlike StartMatrix no
// new grid size is passed.
void TAboutBox::ResetMatrix()
{
    m_surface->resize(size(), devicePixelRatioF());
    m_matrix.ResetMatrix(*m_surface);
}

// Nothing is painted to the window here: the surface reaches it only through the update(rect)
// callback from the constructor, and Qt answers that with a paintEvent.
void TAboutBox::tmTimerTimer()
{
    m_matrix.StepMatrix(*m_surface);
    m_surface->flush();
}

// Runs on each show and each change of screen. A move between screens of equal scale returns
// early, so the animation is not reset for nothing.
void TAboutBox::FormAfterMonitorDpiChanged()
{
    if (qFuzzyCompare(m_imagesScale, devicePixelRatioF()))
        return;
    HighDPIImageYukle();
    // A new scale needs a new surface.
    ResetMatrix();
}

void TAboutBox::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QImage &image = m_surface->image();
    const qreal scale = image.devicePixelRatio();
    // Copies only the areas that need repainting. The target is in window coordinates but the
    // source is in image pixels: at scale 1.5 the rectangle (20, 10, 40, 30) reads (30, 15, 60,
    // 45).
    for (const QRect &rect : event->region()) {
        painter.drawImage(rect, image,
                          QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale));
    }
}

// Qt holds back the resize event of a hidden widget until it is shown, so this also runs when the
// box first appears, although its size is fixed.
void TAboutBox::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    ResetMatrix();
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The native window may not exist before the first show, so the signal cannot be connected in
    // the constructor. The flag keeps later shows from connecting it again.
    if (!m_screenWatched && windowHandle()) {
        m_screenWatched = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &TAboutBox::FormAfterMonitorDpiChanged);
    }
    // The box may open on a screen whose scale differs from the one assumed during construction.
    FormAfterMonitorDpiChanged();
}

void TAboutBox::Image1DblClick()
{
    if (TimerEgg->isActive())
        return;
    // Shown before the slide starts, so that the picture is already there as Panel1 uncovers it.
    PanelEgg->show();
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer()
{
    // From x = 48 the panel needs 80 steps to pass the right edge: 48 + 80 * 5 = 448 is the first
    // value above 446. That is about 0.4 s if every timeout is on time.
    Panel1->move(Panel1->x() + kSlideStepPixels, Panel1->y());
    if (width() < Panel1->x())
        TimerEgg->stop();
}

void TAboutBox::ImageEggDblClick()
{
    // Ignored during the slide, as the running timer would push the panel away again right after
    // it was put back.
    if (TimerEgg->isActive())
        return;
    PanelEgg->hide();
    // Only x has to be restored, because the slide never changes y.
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::mousePressEvent(QMouseEvent *event)
{
    // Global positions are used because the window moves under the pointer during a drag, which
    // would shift local coordinates along with it.
    m_drag.press(event->button(), event->globalPosition().toPoint());
}

void TAboutBox::mouseMoveEvent(QMouseEvent *event)
{
    m_drag.move(event->globalPosition().toPoint());
}

void TAboutBox::mouseReleaseEvent(QMouseEvent *)
{
    m_drag.release();
}

// Presses on the panel, the pictures and the product label are not taken by
// those controls, so they reach the window's own mouse handlers, which drag
// the window. The filter adds the double-clicks and the link.
bool TAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonDblClick) {
        if (watched == Image1)
            Image1DblClick();
        else if (watched == ImageEgg)
            ImageEggDblClick();
    } else if (watched == Label5 && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        // The address is a link, not a handle to drag the window by.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // The link opens on release, and only if the pointer is still over the label, so a press
        // can be cancelled by moving off. Other buttons are swallowed without effect.
        if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton
            && Label5->rect().contains(mouse->position().toPoint()))
            Label5Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutBox::BitBtn2Click()
{
    PopupBelowButton(BitBtn2, PopupMenu1);
}

void TAboutBox::openPage(const QUrl &url)
{
    // The browser's fate is not reported: there is nothing the user could do.
    if (m_seams.openUrl)
        m_seams.openUrl(url);
    else
        QDesktopServices::openUrl(url);
}

void TAboutBox::Label5Click()
{
    openPage(MakerPage());
}

void TAboutBox::Credits1Click()
{
    openPage(MakerPage(QStringLiteral("blog/credits-and-acknowledgements/")));
}

void TAboutBox::Howtouninstall1Click()
{
    openPage(MakerPage(QStringLiteral("blog/how-to-uninstall-tarnelo-software/")));
}

void TAboutBox::LicensePrivacyPolicy1Click()
{
    const QString folder =
        m_seams.applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : m_seams.applicationFolder;
    const QString path = QDir(folder).absoluteFilePath(QStringLiteral("license.txt"));
    const QString caption = TranslateText(QStringLiteral("License"));
    // Checked first so that a missing file gets its own message; a folder of that name counts as
    // missing too.
    if (!QFileInfo(path).isFile()) {
        showError(caption, TranslateText(QStringLiteral("File not found!")));
        return;
    }
    // Without a viewer nothing at all would happen: the box says why.
    bool opened = true;
    // Failure arrives in two ways: the seam throws, while the Qt calls return false. Both end up
    // in `opened`, and no exception escapes from the slot into Qt's event loop.
    try {
        if (m_seams.openTextFile)
            m_seams.openTextFile(path);
        else {
#ifdef Q_OS_WIN
            // True means only that the process was started, not that it managed to show the file.
            opened = QProcess::startDetached(QStringLiteral("notepad.exe"), {QDir::toNativeSeparators(path)});
#else
            opened = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
#endif
        }
    } catch (...) {
        opened = false;
    }
    if (!opened)
        showError(caption, QStringLiteral("Cannot open ") + QDir::toNativeSeparators(path)
                               + QStringLiteral(": no program to show text files is available."));
}

void TAboutBox::showError(const QString &caption, const QString &text)
{
    // The box lives on the stack, so a runMessageBox replacement must be done with the reference
    // when it returns.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
    if (m_seams.runMessageBox)
        m_seams.runMessageBox(box);
    else
        box.exec();
}

} // namespace peelmark
