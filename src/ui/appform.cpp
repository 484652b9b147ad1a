#include "ui/appform.h"

#include "conversion/stripsettings.h"
#include "localization/languages.h"
#include "online/checker.h"
#include "platform/servicehost.h"
#include "platform/stderrline.h"
#include "settings/datafolder.h"
#include "settings/identity.h"
#include "settings/settingsstore.h"
#include "strip/browsermethod.h"
#include "text/elapsedtime.h"
#include "text/wordcount.h"
#include "ui/aboutbox.h"
#include "ui/batchform.h"
#include "ui/conversionjob.h"
#include "ui/documentpane.h"
#include "ui/feedbackform.h"
#include "ui/filedrop.h"
#include "ui/headless.h"
#include "ui/icons.h"
#include "ui/linkhighlighter.h"
#include "ui/messagedialog.h"
#include "ui/newversion.h"
#include "ui/updatenotifier.h"
#include "ui/paneeditor.h"
#include "ui/qsci.h"
#include "ui/screenfit.h"
#include "ui/settingsflush.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace peelmark {

namespace {

const QString kSection = QStringLiteral("Settings");

// The splitter between the panes reports its size changes, so that the result
// pane gets half the middle area whenever the window is resized.
class PaneSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QSplitter::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

} // namespace

void TAppForm::showLargeDocumentNotice(QsciScintilla *pane)
{
    ShowLargeDocumentNotice(pane, [this, pane](const QString &text) { replacePaneText(pane, text); });
}

QString TAppForm::largeDocumentNotice()
{
    return LargeDocumentNotice();
}

TAppForm::TAppForm(AppFormSeams seams, QWidget *parent)
    : QMainWindow(parent)
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("AppForm"));
    createWidgets();
    createActions();
    createMenus();
    m_updates = new UpdateNotifier(UpdateNotifications1, m_seams.updateCheck, windowIcon(), m_seams.openUrl, this);
    TimerChecker = m_updates->timer();

    // Client area 784 x 541, centred on the screen; smaller when the screen
    // (at its scale) has less room.
    PlaceOnScreen(this, QSize(784, 541 + menuBar()->sizeHint().height()));

    // An error during creation ends the creation steps and is reported; the
    // window still opens with what was set up so far.
    try {
        FormCreate();
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
    }
    // Typing goes to the source pane from the start.
    SynEdit1->setFocus();
}

void TAppForm::reportError(const QString &message)
{
    if (m_seams.showError)
        m_seams.showError(message);
    else
        ShowErrorMessage(message);
}

TFormBatch *TAppForm::runningBatch() const
{
    const QList<TFormBatch *> batches = findChildren<TFormBatch *>(Qt::FindDirectChildrenOnly);
    for (TFormBatch *batch : batches) {
        if (batch->isRunning())
            return batch;
    }
    return nullptr;
}

void TAppForm::loadBatchFile(const QString &fileName)
{
    DosyaAc(fileName, InputKinds::RegularOnly);
}

void TAppForm::startBatchStrip(StripDone done)
{
    startStrip(std::move(done));
}

const Document &TAppForm::batchResult() const
{
    return ResultDocument;
}

void TAppForm::showBatchStatus(const QString &text)
{
    setStatusText(text);
}

bool TAppForm::refusedDuringBatchRun()
{
    TFormBatch *batch = runningBatch();
    if (!batch)
        return false;
    // Said here, and kept in the batch window, where the run's own statuses
    // would soon cover it here.
    const QString text = QStringLiteral("A batch run is going on: wait for it to end, or press STOP.");
    setStatusText(text);
    batch->showRefusal(text);
    return true;
}

void TAppForm::runCommand(const std::function<void()> &command)
{
    // The command's own edge: nothing it throws goes on into Qt's delivery
    // of the event that started it.
    try {
        command();
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
    } catch (...) {
        reportError(QStringLiteral("An unexpected error occurred."));
    }
}

void TAppForm::reportStartupError(const QString &message)
{
    if (m_seams.headless)
        WriteStderrLine(message);
    else
        reportError(message);
}

TAppForm::~TAppForm()
{
    // A worker waiting for the browser engine is let go before the window's
    // parts go.
    if (m_job)
        m_job->stop();
}

TChecker *TAppForm::updateChecker() const
{
    return m_updates->checker();
}

TNewVer *TAppForm::newVersionPopup() const
{
    return m_updates->popup();
}

void TAppForm::createWidgets()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 4, 6, 2);
    layout->setSpacing(4);

    const QSize buttonSize(150, 35);
    const QSize iconSize(22, 22);

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    auto *top = new QHBoxLayout(Panel2);
    top->setContentsMargins(0, 3, 0, 3);
    ButtonLoad = new QToolButton(Panel2);
    ButtonLoad->setObjectName(QStringLiteral("ButtonLoad"));
    ButtonLoad->setText(QStringLiteral("Load HTML File..."));
    ButtonLoad->setIcon(AppIcon(QStringLiteral("folder32")));
    ButtonLoad->setIconSize(iconSize);
    ButtonLoad->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ButtonLoad->setPopupMode(QToolButton::MenuButtonPopup);
    ButtonLoad->setFixedSize(buttonSize);
    ButtonSave = new QToolButton(Panel2);
    ButtonSave->setObjectName(QStringLiteral("ButtonSave"));
    ButtonSave->setText(QStringLiteral("Save File..."));
    ButtonSave->setIcon(AppIcon(QStringLiteral("floppy48")));
    ButtonSave->setIconSize(iconSize);
    ButtonSave->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ButtonSave->setFixedSize(buttonSize);
    // Tool buttons draw their icon at the very edge: give it room.
    for (QToolButton *button : {ButtonLoad, ButtonSave}) {
        button->setIcon(WithLeftMargin(button->icon(), 6));
        button->setIconSize(iconSize + QSize(6, 0));
    }
    top->addWidget(ButtonLoad);
    top->addStretch(1);
    top->addWidget(ButtonSave);

    Panel3 = new QWidget(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    auto *middle = new QHBoxLayout(Panel3);
    middle->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new PaneSplitter(Qt::Horizontal, Panel3);
    splitter->onResize = [this] { FormResize(); };
    Splitter1 = splitter;
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(5);
    Splitter1->setOpaqueResize(true);
    Splitter1->setChildrenCollapsible(false);
    SynEdit1 = new PaneEditor(Splitter1);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    SynEdit2 = new PaneEditor(Splitter1);
    SynEdit2->setObjectName(QStringLiteral("SynEdit2"));
    Splitter1->addWidget(SynEdit1);
    Splitter1->addWidget(SynEdit2);
    Splitter1->setSizes({390, 390});
    middle->addWidget(Splitter1);

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 3, 0, 3);
    ButtonStrip = new QPushButton(Panel1);
    ButtonStrip->setObjectName(QStringLiteral("ButtonStrip"));
    ButtonStrip->setText(QStringLiteral("Strip HTML"));
    ButtonStrip->setIcon(AppIcon(QStringLiteral("arrow")));
    ButtonStrip->setIconSize(iconSize);
    QFont bold = ButtonStrip->font();
    bold.setBold(true);
    ButtonStrip->setFont(bold);
    ButtonStrip->setFixedSize(buttonSize);
    ButtonStrip->setDefault(false);
    ButtonStrip->setAutoDefault(false);
    Label1 = new QLabel(QStringLiteral("Word Count: 0 "), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(ButtonStrip);
    bottom->addStretch(1);
    bottom->addWidget(Label1);

    layout->addWidget(Panel2);
    layout->addWidget(Panel3, 1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    m_statusPanel->setMinimumWidth(152);
    m_statusPanel->setContentsMargins(4, 0, 4, 0);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_statusPanel, 1);

    TimerParam = new QTimer(this);
    TimerParam->setObjectName(QStringLiteral("TimerParam"));
    TimerParam->setSingleShot(true);

    connect(ButtonStrip, &QPushButton::clicked, this, &TAppForm::ButtonStripClick);
    connect(ButtonLoad, &QToolButton::clicked, this, &TAppForm::ButtonLoadClick);
    connect(ButtonSave, &QToolButton::clicked, this, &TAppForm::ButtonSaveClick);
    connect(TimerParam, &QTimer::timeout, this, &TAppForm::TimerParamTimer);
    connect(SynEdit1, &QsciScintilla::textChanged, this, &TAppForm::SynEdit1Change);
    for (QsciScintilla *pane : {SynEdit1, SynEdit2}) {
        pane->viewport()->installEventFilter(this);
        pane->installEventFilter(this);
    }
    m_links = new LinkHighlighter(SynEdit2, [this](const QUrl &url) { openWebAddress(url); });

    // The sample document of a new window.
    replacePaneText(SynEdit1, QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<body>\r\n\r\n<h1>Hello</h1>\r\n\r\n"
                                             "<p>This is a sample text.</p>\r\n\r\n</body>\r\n</html>"));
}

void TAppForm::createActions()
{
    auto makeAction = [this](const char *name, const QString &caption, const char *icon = nullptr) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        if (icon)
            action->setIcon(AppIcon(QLatin1String(icon)));
        return action;
    };

    New1 = makeAction("New1", QStringLiteral("&New"), "page_white");
    New1->setShortcut(QKeySequence::New);
    LoadFile1 = makeAction("LoadFile1", QStringLiteral("&Load HTML File..."), "folder32");
    LoadFile1->setShortcut(QKeySequence::Open);
    SaveFile1 = makeAction("SaveFile1", QStringLiteral("&Save File..."), "floppy48");
    SaveFile1->setShortcut(QKeySequence::Save);
    BatchProcessing1 = makeAction("BatchProcessing1", QStringLiteral("&Batch Processing..."), "multiple");
    BatchProcessing2 = makeAction("BatchProcessing2", QStringLiteral("&Batch Processing..."), "multiple");
    Exit1 = makeAction("Exit1", QStringLiteral("E&xit"), "exit");
    // Ctrl+Q where the desktop names no key for quitting (Qt on Windows and
    // without a desktop theme).
    Exit1->setShortcuts(QKeySequence::keyBindings(QKeySequence::Quit));
    if (Exit1->shortcuts().isEmpty())
        Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    AutoStrip1 = makeAction("AutoStrip1", QStringLiteral("&Auto Strip"));
    AutoStrip1->setCheckable(true);
    AutoStrip1->setChecked(false);
    IgnoreWhitespaces1 = makeAction("IgnoreWhitespaces1", QStringLiteral("&Ignore Whitespaces"));
    IgnoreWhitespaces1->setCheckable(true);
    IgnoreWhitespaces1->setChecked(true);

    StripMethodGroup = new QActionGroup(this);
    StripMethodGroup->setObjectName(QStringLiteral("StripMethodGroup"));
    StripMethodGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // Each item holds its method; the group says which one is chosen.
    auto makeMethod = [&](const char *name, const QString &caption, StripMethod method) {
        QAction *action = makeAction(name, caption);
        action->setCheckable(true);
        action->setData(QVariant::fromValue(method));
        StripMethodGroup->addAction(action);
        return action;
    };
    InternetExplorer1 = makeMethod("InternetExplorer1", QStringLiteral("Internet &Explorer"), StripMethod::InternetExplorer);
    Regex1 = makeMethod("Regex1", QStringLiteral("&Regex + HTML Decode"), StripMethod::Regex);
    StringBuilder1 = makeMethod("StringBuilder1", QStringLiteral("&StringBuilder + HTML Decode"), StripMethod::StringBuilder);
    HTMLMinify1 = makeMethod("HTMLMinify1", QStringLiteral("HTML &Minify"), StripMethod::HTMLMinify);
    Regex1->setChecked(true);
    // "Internet Explorer" names no program here: say what the method does.
    InternetExplorer1->setStatusTip(
        QStringLiteral("Renders the page with the built-in browser engine and takes the text it shows"));
    InternetExplorer1->setToolTip(InternetExplorer1->statusTip());

    ResettoDefaults1 = makeAction("ResettoDefaults1", QStringLiteral("Reset to &Defaults..."));

    Help2 = makeAction("Help2", QStringLiteral("Online &Help"), "help");
    Help2->setShortcut(QKeySequence(Qt::Key_F1));
    Help2->setShortcutContext(Qt::WindowShortcut);
    UpdateNotifications1 = makeAction("UpdateNotifications1", QStringLiteral("&Update Notifications"));
    UpdateNotifications1->setCheckable(true);
    UpdateNotifications1->setChecked(true);
    UpdateNotifications1->setEnabled(false);
    SendFeedback1 = makeAction("SendFeedback1", QStringLiteral("Send &Feedback..."), "feedback");
    About1 = makeAction("About1", QStringLiteral("&About..."), "about");

    connect(New1, &QAction::triggered, this, &TAppForm::New1Click);
    connect(LoadFile1, &QAction::triggered, ButtonLoad, &QToolButton::click);
    connect(SaveFile1, &QAction::triggered, ButtonSave, &QToolButton::click);
    connect(BatchProcessing1, &QAction::triggered, this, &TAppForm::BatchProcessing1Click);
    connect(BatchProcessing2, &QAction::triggered, BatchProcessing1, &QAction::trigger);
    connect(Exit1, &QAction::triggered, this, &TAppForm::Exit1Click);
    connect(AutoStrip1, &QAction::triggered, this, &TAppForm::AutoStrip1Click);
    connect(IgnoreWhitespaces1, &QAction::triggered, this, &TAppForm::IgnoreWhitespaces1Click);
    connect(StripMethodGroup, &QActionGroup::triggered, this, &TAppForm::StripMethodChosen);
    connect(ResettoDefaults1, &QAction::triggered, this, &TAppForm::ResettoDefaults1Click);
    connect(Help2, &QAction::triggered, this, &TAppForm::Help2Click);
    connect(SendFeedback1, &QAction::triggered, this, &TAppForm::SendFeedback1Click);
    connect(About1, &QAction::triggered, this, &TAppForm::About1Click);

    // The panes' context menus: Undo, Cut, Copy, Paste, Delete, Select All.
    PopupMenu1 = CreateEditMenu(SynEdit1, this,
                                {"PopupMenu1", {"Undo1", "Cut1", "Copy1", "Paste1", "Delete1", "SelectAll1"},
                                 {"N2", "N4"}},
                                {&Undo1, &Cut1, &Copy1, &Paste1, &Delete1, &SelectAll1});
    PopupMenu2 = CreateEditMenu(SynEdit2, this,
                                {"PopupMenu2",
                                 {"MenuItem1", "MenuItem3", "MenuItem4", "MenuItem5", "MenuItem6", "MenuItem8"},
                                 {"MenuItem2", "MenuItem7"}},
                                {&MenuItem1, &MenuItem3, &MenuItem4, &MenuItem5, &MenuItem6, &MenuItem8});
}

void TAppForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(New1);
    file->addAction(LoadFile1);
    file->addAction(SaveFile1);
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    file->addAction(BatchProcessing1);
    file->addSeparator()->setObjectName(QStringLiteral("N5"));
    file->addAction(Exit1);

    QMenu *settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->setObjectName(QStringLiteral("Settings1"));
    settings->addAction(AutoStrip1);
    settings->addAction(IgnoreWhitespaces1);
    StripMethod1 = settings->addMenu(QStringLiteral("Strip &Method"));
    StripMethod1->setObjectName(QStringLiteral("StripMethod1"));
    StripMethod1->setToolTipsVisible(true);
    StripMethod1->addAction(InternetExplorer1);
    StripMethod1->addAction(Regex1);
    StripMethod1->addAction(StringBuilder1);
    StripMethod1->addSeparator()->setObjectName(QStringLiteral("N7"));
    StripMethod1->addAction(HTMLMinify1);
    settings->addSeparator()->setObjectName(QStringLiteral("N6"));
    settings->addAction(ResettoDefaults1);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(Help2);
    help->addSeparator()->setObjectName(QStringLiteral("N3"));
    help->addAction(UpdateNotifications1);
    help->addAction(SendFeedback1);
    help->addAction(About1);

    PopupMenu3 = new QMenu(this);
    PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
    PopupMenu3->addAction(BatchProcessing2);
    ButtonLoad->setMenu(PopupMenu3);

    // The window's shortcuts work without the menu bar being involved.
    addActions({New1, LoadFile1, SaveFile1, Exit1, Help2});

    // Strip HTML has no menu item: Ctrl+Return (and Ctrl+Enter on the keypad)
    // press the button from anywhere in the window, the panes included.
    ButtonStrip->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    auto *stripOnEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(stripOnEnter, &QShortcut::activated, ButtonStrip, &QPushButton::click);

    auto tip = [](const QString &text, const QKeySequence &keys) -> QString {
        return text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + u')';
    };
    ButtonStrip->setToolTip(tip(QStringLiteral("Convert the HTML on the left into plain text"), ButtonStrip->shortcut()));
    ButtonLoad->setToolTip(tip(QStringLiteral("Load an HTML file into the left pane"), LoadFile1->shortcut()));
    ButtonSave->setToolTip(tip(QStringLiteral("Save the text of the right pane as a file"), SaveFile1->shortcut()));

    // Buttons first, then the panes; Ctrl+Tab leaves a pane, where Tab indents.
    setTabOrder(ButtonLoad, ButtonSave);
    setTabOrder(ButtonSave, SynEdit1);
    setTabOrder(SynEdit1, SynEdit2);
    setTabOrder(SynEdit2, ButtonStrip);
}

void TAppForm::FormCreate()
{
    // Armed last, however start-up ends, so the command line's conversion
    // runs from the event loop once start-up is over: never nested inside
    // start-up's Strip command (which would then convert the loaded file a
    // second time), and never left out, or a program without a display
    // would wait for ever.
    const auto armCommandLine = qScopeGuard([this] { TimerParam->start(1); });
    setWindowTitle(AppTitle);

    EnableFileDrop(this, true);

    configurePane(SynEdit1);
    configurePane(SynEdit2);

    SourceDocument.clear();
    ResultDocument.clear();

    // Settings that cannot be read are reported; the window then starts
    // with the defaults, kept for this run only.
    try {
        const QString folder = m_seams.dataFolder.isEmpty() ? DataFolder : m_seams.dataFolder;
        m_settings = OpenSettingsStore(folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("settings.ini")));
        applySettings();
    } catch (const std::exception &error) {
        reportStartupError(QString::fromUtf8(error.what()));
        m_settings = OpenSettingsStore(QString());
    }
    // Each change is written at once, without ever making this thread wait
    // for a lock that another copy of the program holds.
    m_settingsFlush = new SettingsFlush(m_settings.get(), [this](const QString &message) { reportError(message); }, this);

    // The sample is converted as the window opens; its end clears the status
    // bar. A failure (the browser method without its helper) is reported.
    m_clearStatusAfterStrip = true;
    startStrip([this](StripEnd end, const QString &error) {
        if (end == StripEnd::Failed)
            reportStartupError(error);
    });
}

void TAppForm::configurePane(QsciScintilla *pane)
{
    ConfigureEditor(pane);
    pane->setFrameShape(QFrame::NoFrame);
    pane->setIndentationsUseTabs(true);
    // No scrolling past the last line.
    pane->SendScintilla(QsciScintillaBase::SCI_SETENDATLASTLINE, 1);

    if (pane == SynEdit1) {
        const QFont font = pane->font();
        auto *lexer = new QsciLexerHTML(pane);
        lexer->setDefaultFont(font);
        lexer->setFont(font);
        // One background for the whole pane, also behind the doctype line.
        lexer->setDefaultPaper(pane->palette().color(QPalette::Base));
        lexer->setPaper(pane->palette().color(QPalette::Base));
        pane->setLexer(lexer);
        // Showing a far part of a large page (the end of a paste, Ctrl+End)
        // first needs the lexer to have gone over everything before it:
        // the text is shown at once and coloured in the background.
        pane->SendScintilla(QsciScintillaBase::SCI_SETIDLESTYLING, QsciScintillaBase::SC_IDLESTYLING_TOVISIBLE);
    }
}

void TAppForm::applySettings()
{
    const QString autoStrip = m_settings->readString(kSection, QStringLiteral("AutoStrip"), QString());
    if (autoStrip == QLatin1String("ON"))
        AutoStrip1->setChecked(true);
    if (autoStrip == QLatin1String("OFF"))
        AutoStrip1->setChecked(false);
    // The command line reads the method and Ignore Whitespaces by the same rule.
    const StripSettings stored = ReadStripSettings(*m_settings);
    IgnoreWhitespaces1->setChecked(stored.ignoreWhitespaces);
    stripMethodItem(stored.method)->setChecked(true);
}

void TAppForm::writeSetting(const QString &key, const QString &value)
{
    m_settings->writeString(kSection, key, value);
    m_settingsFlush->request();
}

void TAppForm::setStatusText(const QString &text)
{
    m_statusPanel->setText(text);
}

QString TAppForm::statusText() const
{
    return m_statusPanel->text();
}

QAction *TAppForm::stripMethodItem(StripMethod method) const
{
    const QList<QAction *> items = StripMethodGroup->actions();
    for (QAction *item : items) {
        if (item->data().value<StripMethod>() == method)
            return item;
    }
    return Regex1;
}

StripMethod TAppForm::checkedStripMethod() const
{
    const QAction *checked = StripMethodGroup->checkedAction();
    return checked ? checked->data().value<StripMethod>() : StripMethod::Regex;
}

QStringList TAppForm::programArguments() const
{
    if (m_seams.arguments)
        return *m_seams.arguments;
    return QCoreApplication::arguments().mid(1);
}

void TAppForm::replacePaneContent(QsciScintilla *pane, const std::function<void()> &fill)
{
    // The pane's change notice arrives while the flag is set, so Auto Strip
    // does not take the replacement for an edit.
    const bool wasReplacing = m_replacingInCode;
    m_replacingInCode = true;
    const auto restore = qScopeGuard([&] { m_replacingInCode = wasReplacing; });
    ReplacePaneQuietly(pane, fill);
}

void TAppForm::replacePaneText(QsciScintilla *pane, const QString &text)
{
    replacePaneContent(pane, [&] { pane->setText(text); });
    if (pane == SynEdit1)
        m_sourcePaneHoldsDocument = false;
}

void TAppForm::ButtonStripClick()
{
    if (refusedDuringBatchRun())
        return;
    if (m_job) {
        // While the engine renders the button reads "Stop"; a fast
        // conversion is over soon, and the latest text converts after it.
        if (m_job->isRendering())
            stopConversion();
        else
            m_stripPending = true;
        return;
    }
    startStrip();
}

bool TAppForm::isConverting() const
{
    return bool(m_job);
}

void TAppForm::stopConversion()
{
    if (m_job)
        m_job->stop();
}

void TAppForm::startStrip(StripDone done)
{
    Q_ASSERT(!m_job);
    ConversionRequest request;
    request.method = checkedStripMethod();
    request.ignoreWhitespaces = IgnoreWhitespaces1->isChecked();
    request.result = ResultDocument;
    // A disabled pane stands for the whole document; a pane that still holds
    // the loaded document unedited is read from the document, which is far
    // cheaper than a 100 MB pane. Otherwise the pane's bytes are copied once
    // here and decoded by the job.
    if (!SynEdit1->isEnabled() || m_sourcePaneHoldsDocument) {
        request.text = SourceDocument.text();
        request.dropFinalBreak = SynEdit1->isEnabled();
        m_paneBytes = QByteArray();
    } else {
        request.paneBytes = PaneBytes(SynEdit1, m_paneBytes);
        request.fromPaneBytes = true;
    }
    // Nobody sees the pane without a display.
    request.paneLimit = m_seams.headless ? -1 : DisplayLimit;

    auto *job = new ConversionJob(m_seams.conversions, this);
    m_job = job;
    m_jobDone = std::move(done);
    connect(job, &ConversionJob::statusChanged, this, &TAppForm::setStatusText);
    connect(job, &ConversionJob::renderingChanged, this, [this](bool rendering) {
        ButtonStrip->setText(rendering ? QStringLiteral("Stop") : QStringLiteral("Strip HTML"));
    });
    connect(job, &ConversionJob::finished, this, [this](const ConversionResult &result) {
        showStripResult(result);
        endStrip(StripEnd::Finished, QString());
    });
    connect(job, &ConversionJob::failed, this, [this](const QString &reason, const Document &partial) {
        // What the conversion had made stands; the panes and the count keep
        // theirs.
        ResultDocument = partial;
        endStrip(StripEnd::Failed, reason);
    });
    connect(job, &ConversionJob::stopped, this, [this] { endStrip(StripEnd::Stopped, QString()); });

    setStatusText(QStringLiteral("Stripping..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    job->start(std::move(request));
}

void TAppForm::showStripResult(const ConversionResult &result)
{
    ResultDocument = result.document;
    Label1->setText(QStringLiteral("Word Count: ") + FormatWordCount(result.wordCount) + QStringLiteral(" "));
    if (m_seams.headless || result.paneBytes.isNull()) {
        EkrandaGoster2();
        return;
    }
    // The job made the pane's text: it goes in in one move.
    replacePaneContent(SynEdit2, [&] { FillPaneFromUtf8(SynEdit2, result.paneBytes); });
    SynEdit2->setEnabled(true);
    SynEdit2->setCursorPosition(0, 0);
    m_links->highlightVisible();
}

void TAppForm::endStrip(StripEnd end, const QString &error)
{
    ConversionJob *job = m_job;
    const quint32 elapsed = job->elapsedTicks();
    m_job = nullptr;
    job->deleteLater();
    QApplication::restoreOverrideCursor();
    ButtonStrip->setText(QStringLiteral("Strip HTML"));

    if (end == StripEnd::Stopped) {
        setStatusText(QString::fromUtf8(ConversionStopped().what()));
    } else if (std::exchange(m_clearStatusAfterStrip, false)) {
        setStatusText(QString());
    } else {
        setStatusText(QStringLiteral("Strip Time: ") + FormatSeconds(elapsed) + QStringLiteral(" sec"));
        // Said once per run of the program: the engine works without a
        // layer of its sandbox that this system lacks.
        const QString notice = TakeBrowserEngineNotice();
        if (!notice.isEmpty())
            setStatusText(statusText() + QStringLiteral(" \u2014 ") + notice);
    }

    if (const StripDone done = std::exchange(m_jobDone, nullptr)) {
        done(end, error);
    } else if (end == StripEnd::Failed) {
        reportError(error);
    }

    // What waited for this conversion, unless the caller started another.
    if (!m_job && m_afterStrip) {
        const std::function<void()> command = std::exchange(m_afterStrip, nullptr);
        runCommand(command);
    }
    if (!m_job && std::exchange(m_stripPending, false) && !runningBatch())
        startStrip();
}

void TAppForm::whenIdle(std::function<void()> command, bool tellUser)
{
    if (!m_job) {
        runCommand(command);
        return;
    }
    m_afterStrip = std::move(command);
    if (tellUser)
        setStatusText(QStringLiteral("Waiting for the conversion to end (Esc to stop it)..."));
}

void TAppForm::EkrandaGoster2()
{
    if (m_seams.headless) {
        // Nobody can see the pane without a display; the result lives in
        // ResultDocument, which is what saving writes.
        SynEdit2->setEnabled(ResultDocument.textLength() <= DisplayLimit);
        return;
    }
    if (ResultDocument.textLength() > DisplayLimit) {
        showLargeDocumentNotice(SynEdit2);
    } else {
        replacePaneDocument(SynEdit2, ResultDocument);
        SynEdit2->setEnabled(true);
    }
    SynEdit2->setCursorPosition(0, 0);
    m_links->highlightVisible();
}

void TAppForm::SynEdit1Change()
{
    if (m_replacingInCode)
        return;
    m_sourcePaneHoldsDocument = false;
    // The editor reports a change while it is still in the middle of it, and
    // one edit may report several (typing over a selection: a deletion, then
    // an insertion). The Strip command starts once, after the edit has
    // completed.
    if (!AutoStrip1->isChecked() || m_autoStripPending)
        return;
    m_autoStripPending = true;
    QMetaObject::invokeMethod(this, &TAppForm::runPendingAutoStrip, Qt::QueuedConnection);
}

void TAppForm::runPendingAutoStrip()
{
    m_autoStripPending = false;
    if (!AutoStrip1->isChecked() || refusedDuringBatchRun())
        return;
    // A key never waits: while a conversion runs, the latest text converts
    // once it has ended.
    if (m_job)
        m_stripPending = true;
    else
        startStrip();
}

bool TAppForm::eventFilter(QObject *watched, QEvent *event)
{
    // The panes take Escape for themselves; while a conversion runs it ends
    // the conversion instead.
    if (m_job && (watched == SynEdit1 || watched == SynEdit2)
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape
        && static_cast<QKeyEvent *>(event)->modifiers() == Qt::NoModifier) {
        if (event->type() == QEvent::KeyPress)
            stopConversion();
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    if (filterPaneDrop(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

void TAppForm::keyPressEvent(QKeyEvent *event)
{
    // Escape that no control took ends the running conversion.
    if (m_job && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        stopConversion();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TAppForm::closeEvent(QCloseEvent *event)
{
    // The program ends with its main window; so does its conversion.
    stopConversion();
    QMainWindow::closeEvent(event);
}

void TAppForm::FormResize()
{
    // The result pane takes half of the middle area, the source pane the rest.
    const int width = Panel3->width();
    const int right = width / 2;
    const int left = std::max(0, width - right - Splitter1->handleWidth());
    Splitter1->setSizes({left, right});
}

void TAppForm::New1Click()
{
    if (refusedDuringBatchRun())
        return;
    whenIdle([this] {
        m_stripPending = false;
        SourceDocument.clear();
        ResultDocument.clear();
        m_loadedFileName.clear();
        replacePaneText(SynEdit1, QString());
        SynEdit1->setEnabled(true);
        replacePaneText(SynEdit2, QString());
        SynEdit2->setEnabled(true);
        setStatusText(QString());
    });
}

void TAppForm::Exit1Click()
{
    // A batch run ends with the file it is on; its outputs are whole.
    if (TFormBatch *batch = runningBatch())
        batch->requestStop();
    stopConversion();
    if (m_seams.quit)
        m_seams.quit();
    else
        QCoreApplication::quit();
}

void TAppForm::BatchProcessing1Click()
{
    runCommand([&] {
        // A new window each time, several may be open; each lives (hidden when
        // closed) as long as the main window.
        auto *batch = new TFormBatch(this);
        batch->show();
    });
}

void TAppForm::SendFeedback1Click()
{
    runCommand([&] {
        // A new window each time; it frees itself when closed.
        (new TFeedbackForm({}, this))->exec();
    });
}

void TAppForm::About1Click()
{
    runCommand([&] {
        // A new box each time; it frees itself when closed.
        (new TAboutBox({}, this))->exec();
    });
}

void TAppForm::Help2Click()
{
    QString slug = AppProduct.toLower();
    slug.replace(QLatin1Char(' '), QLatin1Char('-'));
    openWebAddress(QUrl(QStringLiteral("http://") + ServiceHost() + QStringLiteral("/help/") + slug + QStringLiteral("/")));
}

void TAppForm::openWebAddress(const QUrl &url)
{
    // Without a browser nothing at all would happen: a message box and the
    // status bar say why.
    bool opened = true;
    try {
        if (m_seams.openUrl)
            m_seams.openUrl(url);
        else
            opened = QDesktopServices::openUrl(url);
    } catch (...) {
        opened = false;
    }
    if (opened)
        return;
    const QString message =
        QStringLiteral("Cannot open ") + url.toDisplayString() + QStringLiteral(": no web browser is available.");
    setStatusText(message);
    reportError(message);
}

void TAppForm::ResettoDefaults1Click()
{
    runCommand([&] {
        const QString yes = TranslateText(QStringLiteral("Yes"));
        const QString no = TranslateText(QStringLiteral("No"));
        const QString caption = TranslateText(QStringLiteral("Confirmation"));
        const QString message = TranslateText(QStringLiteral("Restart Application?"));
        const int answer = m_seams.confirm
                               ? m_seams.confirm(message, caption, {yes, no})
                               : MessageDlgCustom(message, MsgDlgType::Confirmation,
                                                  QMessageBox::Yes | QMessageBox::No, caption, {yes, no}, this);
        if (answer != mrYes)
            return;
        // The new copy starts without this run: it ends with the file it is on.
        if (TFormBatch *batch = runningBatch())
            batch->requestStop();
        stopConversion();

        // Without a data folder the store names no file, and nothing is removed.
        QFile::remove(m_settings->fileName());
        // Whether the new copy starts is not examined: this one ends either way.
        if (m_seams.relaunch)
            m_seams.relaunch();
        else
            QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
        if (m_seams.quit)
            m_seams.quit();
        else
            QCoreApplication::quit();
    });
}

void TAppForm::StripMethodChosen(QAction *item)
{
    runCommand([&] {
        item->setChecked(true);
        writeSetting(QStringLiteral("StripMethod"), StripMethodWord(item->data().value<StripMethod>()));
    });
}

// The menu items' own handlers, for callers that name an item.
void TAppForm::InternetExplorer1Click()
{
    StripMethodChosen(InternetExplorer1);
}

void TAppForm::Regex1Click()
{
    StripMethodChosen(Regex1);
}

void TAppForm::StringBuilder1Click()
{
    StripMethodChosen(StringBuilder1);
}

void TAppForm::HTMLMinify1Click()
{
    StripMethodChosen(HTMLMinify1);
}

void TAppForm::AutoStrip1Click()
{
    runCommand([&] {
        // The action has toggled itself already.
        writeSetting(QStringLiteral("AutoStrip"), AutoStrip1->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    });
}

void TAppForm::IgnoreWhitespaces1Click()
{
    runCommand([&] {
        writeSetting(QStringLiteral("IgnoreWhitespaces"),
                     IgnoreWhitespaces1->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    });
}

} // namespace peelmark
