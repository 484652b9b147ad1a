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
    m_updates = new UpdateNotifier(updateNotificationsAction, m_seams.updateCheck, windowIcon(), m_seams.openUrl, this);
    updateCheckTimer = m_updates->timer();

    // Client area 784 x 541, centred on the screen; smaller when the screen
    // (at its scale) has less room.
    PlaceOnScreen(this, QSize(784, 541 + menuBar()->sizeHint().height()));

    // An error during creation ends the creation steps and is reported; the
    // window still opens with what was set up so far.
    try {
        startUp();
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
    }
    // Typing goes to the source pane from the start.
    sourcePane->setFocus();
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
    loadFile(fileName, InputKinds::RegularOnly);
}

void TAppForm::startBatchStrip(StripDone done)
{
    startStrip(std::move(done));
}

const Document &TAppForm::batchResult() const
{
    return m_resultDocument;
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

    topBar = new QWidget(central);
    topBar->setObjectName(QStringLiteral("Panel2"));
    topBar->setFixedHeight(41);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(0, 3, 0, 3);
    loadButton = new QToolButton(topBar);
    loadButton->setObjectName(QStringLiteral("ButtonLoad"));
    loadButton->setText(QStringLiteral("Load HTML File..."));
    loadButton->setIcon(AppIcon(QStringLiteral("folder32")));
    loadButton->setIconSize(iconSize);
    loadButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    loadButton->setPopupMode(QToolButton::MenuButtonPopup);
    loadButton->setFixedSize(buttonSize);
    saveButton = new QToolButton(topBar);
    saveButton->setObjectName(QStringLiteral("ButtonSave"));
    saveButton->setText(QStringLiteral("Save File..."));
    saveButton->setIcon(AppIcon(QStringLiteral("floppy48")));
    saveButton->setIconSize(iconSize);
    saveButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    saveButton->setFixedSize(buttonSize);
    // Tool buttons draw their icon at the very edge: give it room.
    for (QToolButton *button : {loadButton, saveButton}) {
        button->setIcon(WithLeftMargin(button->icon(), 6));
        button->setIconSize(iconSize + QSize(6, 0));
    }
    top->addWidget(loadButton);
    top->addStretch(1);
    top->addWidget(saveButton);

    paneArea = new QWidget(central);
    paneArea->setObjectName(QStringLiteral("Panel3"));
    auto *middle = new QHBoxLayout(paneArea);
    middle->setContentsMargins(0, 0, 0, 0);
    auto *splitter = new PaneSplitter(Qt::Horizontal, paneArea);
    splitter->onResize = [this] { fitPanes(); };
    paneSplitter = splitter;
    paneSplitter->setObjectName(QStringLiteral("Splitter1"));
    paneSplitter->setHandleWidth(5);
    paneSplitter->setOpaqueResize(true);
    paneSplitter->setChildrenCollapsible(false);
    sourcePane = new PaneEditor(paneSplitter);
    sourcePane->setObjectName(QStringLiteral("SynEdit1"));
    resultPane = new PaneEditor(paneSplitter);
    resultPane->setObjectName(QStringLiteral("SynEdit2"));
    paneSplitter->addWidget(sourcePane);
    paneSplitter->addWidget(resultPane);
    paneSplitter->setSizes({390, 390});
    middle->addWidget(paneSplitter);

    bottomBar = new QWidget(central);
    bottomBar->setObjectName(QStringLiteral("Panel1"));
    bottomBar->setFixedHeight(41);
    auto *bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(0, 3, 0, 3);
    stripButton = new QPushButton(bottomBar);
    stripButton->setObjectName(QStringLiteral("ButtonStrip"));
    stripButton->setText(QStringLiteral("Strip HTML"));
    stripButton->setIcon(AppIcon(QStringLiteral("arrow")));
    stripButton->setIconSize(iconSize);
    QFont bold = stripButton->font();
    bold.setBold(true);
    stripButton->setFont(bold);
    stripButton->setFixedSize(buttonSize);
    stripButton->setDefault(false);
    stripButton->setAutoDefault(false);
    wordCountLabel = new QLabel(QStringLiteral("Word Count: 0 "), bottomBar);
    wordCountLabel->setObjectName(QStringLiteral("Label1"));
    wordCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bottom->addWidget(stripButton);
    bottom->addStretch(1);
    bottom->addWidget(wordCountLabel);

    layout->addWidget(topBar);
    layout->addWidget(paneArea, 1);
    layout->addWidget(bottomBar);
    setCentralWidget(central);

    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    m_statusPanel->setMinimumWidth(152);
    m_statusPanel->setContentsMargins(4, 0, 4, 0);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->addWidget(m_statusPanel, 1);

    commandLineTimer = new QTimer(this);
    commandLineTimer->setObjectName(QStringLiteral("TimerParam"));
    commandLineTimer->setSingleShot(true);

    connect(stripButton, &QPushButton::clicked, this, &TAppForm::stripClicked);
    connect(loadButton, &QToolButton::clicked, this, &TAppForm::loadClicked);
    connect(saveButton, &QToolButton::clicked, this, &TAppForm::saveClicked);
    connect(commandLineTimer, &QTimer::timeout, this, &TAppForm::commandLineTimerFired);
    connect(sourcePane, &QsciScintilla::textChanged, this, &TAppForm::sourcePaneChanged);
    for (QsciScintilla *pane : {sourcePane, resultPane}) {
        pane->viewport()->installEventFilter(this);
        pane->installEventFilter(this);
    }
    m_links = new LinkHighlighter(resultPane, [this](const QUrl &url) { openWebAddress(url); });

    // The sample document of a new window.
    replacePaneText(sourcePane, QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<body>\r\n\r\n<h1>Hello</h1>\r\n\r\n"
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

    newAction = makeAction("New1", QStringLiteral("&New"), "page_white");
    newAction->setShortcut(QKeySequence::New);
    loadAction = makeAction("LoadFile1", QStringLiteral("&Load HTML File..."), "folder32");
    loadAction->setShortcut(QKeySequence::Open);
    saveAction = makeAction("SaveFile1", QStringLiteral("&Save File..."), "floppy48");
    saveAction->setShortcut(QKeySequence::Save);
    batchAction = makeAction("BatchProcessing1", QStringLiteral("&Batch Processing..."), "multiple");
    loadButtonBatchAction = makeAction("BatchProcessing2", QStringLiteral("&Batch Processing..."), "multiple");
    exitAction = makeAction("Exit1", QStringLiteral("E&xit"), "exit");
    // Ctrl+Q where the desktop names no key for quitting (Qt on Windows and
    // without a desktop theme).
    exitAction->setShortcuts(QKeySequence::keyBindings(QKeySequence::Quit));
    if (exitAction->shortcuts().isEmpty())
        exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    autoStripAction = makeAction("AutoStrip1", QStringLiteral("&Auto Strip"));
    autoStripAction->setCheckable(true);
    autoStripAction->setChecked(false);
    ignoreWhitespacesAction = makeAction("IgnoreWhitespaces1", QStringLiteral("&Ignore Whitespaces"));
    ignoreWhitespacesAction->setCheckable(true);
    ignoreWhitespacesAction->setChecked(true);

    stripMethodGroup = new QActionGroup(this);
    stripMethodGroup->setObjectName(QStringLiteral("StripMethodGroup"));
    stripMethodGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    // Each item holds its method; the group says which one is chosen.
    auto makeMethod = [&](const char *name, const QString &caption, StripMethod method) {
        QAction *action = makeAction(name, caption);
        action->setCheckable(true);
        action->setData(QVariant::fromValue(method));
        stripMethodGroup->addAction(action);
        return action;
    };
    browserMethodAction = makeMethod("InternetExplorer1", QStringLiteral("Internet &Explorer"), StripMethod::Browser);
    regexMethodAction = makeMethod("Regex1", QStringLiteral("&Regex + HTML Decode"), StripMethod::Regex);
    stringBuilderMethodAction = makeMethod("StringBuilder1", QStringLiteral("&StringBuilder + HTML Decode"), StripMethod::StringBuilder);
    minifyMethodAction = makeMethod("HTMLMinify1", QStringLiteral("HTML &Minify"), StripMethod::HTMLMinify);
    regexMethodAction->setChecked(true);
    // "Internet Explorer" names no program here: say what the method does.
    browserMethodAction->setStatusTip(
        QStringLiteral("Renders the page with the built-in browser engine and takes the text it shows"));
    browserMethodAction->setToolTip(browserMethodAction->statusTip());

    resetToDefaultsAction = makeAction("ResettoDefaults1", QStringLiteral("Reset to &Defaults..."));

    onlineHelpAction = makeAction("Help2", QStringLiteral("Online &Help"), "help");
    onlineHelpAction->setShortcut(QKeySequence(Qt::Key_F1));
    onlineHelpAction->setShortcutContext(Qt::WindowShortcut);
    updateNotificationsAction = makeAction("UpdateNotifications1", QStringLiteral("&Update Notifications"));
    updateNotificationsAction->setCheckable(true);
    updateNotificationsAction->setChecked(true);
    updateNotificationsAction->setEnabled(false);
    sendFeedbackAction = makeAction("SendFeedback1", QStringLiteral("Send &Feedback..."), "feedback");
    aboutAction = makeAction("About1", QStringLiteral("&About..."), "about");

    connect(newAction, &QAction::triggered, this, &TAppForm::newDocument);
    connect(loadAction, &QAction::triggered, loadButton, &QToolButton::click);
    connect(saveAction, &QAction::triggered, saveButton, &QToolButton::click);
    connect(batchAction, &QAction::triggered, this, &TAppForm::openBatchWindow);
    connect(loadButtonBatchAction, &QAction::triggered, batchAction, &QAction::trigger);
    connect(exitAction, &QAction::triggered, this, &TAppForm::quitProgram);
    connect(autoStripAction, &QAction::triggered, this, &TAppForm::autoStripToggled);
    connect(ignoreWhitespacesAction, &QAction::triggered, this, &TAppForm::ignoreWhitespacesToggled);
    connect(stripMethodGroup, &QActionGroup::triggered, this, &TAppForm::stripMethodChosen);
    connect(resetToDefaultsAction, &QAction::triggered, this, &TAppForm::resetToDefaults);
    connect(onlineHelpAction, &QAction::triggered, this, &TAppForm::openOnlineHelp);
    connect(sendFeedbackAction, &QAction::triggered, this, &TAppForm::openFeedbackWindow);
    connect(aboutAction, &QAction::triggered, this, &TAppForm::openAboutBox);

    // The panes' context menus: Undo, Cut, Copy, Paste, Delete, Select All.
    sourcePaneMenu = CreateEditMenu(sourcePane, this,
                                {"PopupMenu1", {"Undo1", "Cut1", "Copy1", "Paste1", "Delete1", "SelectAll1"},
                                 {"N2", "N4"}},
                                {&sourceUndoAction, &sourceCutAction, &sourceCopyAction, &sourcePasteAction, &sourceDeleteAction, &sourceSelectAllAction});
    resultPaneMenu = CreateEditMenu(resultPane, this,
                                {"PopupMenu2",
                                 {"MenuItem1", "MenuItem3", "MenuItem4", "MenuItem5", "MenuItem6", "MenuItem8"},
                                 {"MenuItem2", "MenuItem7"}},
                                {&resultUndoAction, &resultCutAction, &resultCopyAction, &resultPasteAction, &resultDeleteAction, &resultSelectAllAction});
}

void TAppForm::createMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    file->addAction(newAction);
    file->addAction(loadAction);
    file->addAction(saveAction);
    file->addSeparator()->setObjectName(QStringLiteral("N1"));
    file->addAction(batchAction);
    file->addSeparator()->setObjectName(QStringLiteral("N5"));
    file->addAction(exitAction);

    QMenu *settings = menuBar()->addMenu(QStringLiteral("&Settings"));
    settings->setObjectName(QStringLiteral("Settings1"));
    settings->addAction(autoStripAction);
    settings->addAction(ignoreWhitespacesAction);
    stripMethodMenu = settings->addMenu(QStringLiteral("Strip &Method"));
    stripMethodMenu->setObjectName(QStringLiteral("StripMethod1"));
    stripMethodMenu->setToolTipsVisible(true);
    stripMethodMenu->addAction(browserMethodAction);
    stripMethodMenu->addAction(regexMethodAction);
    stripMethodMenu->addAction(stringBuilderMethodAction);
    stripMethodMenu->addSeparator()->setObjectName(QStringLiteral("N7"));
    stripMethodMenu->addAction(minifyMethodAction);
    settings->addSeparator()->setObjectName(QStringLiteral("N6"));
    settings->addAction(resetToDefaultsAction);

    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    help->addAction(onlineHelpAction);
    help->addSeparator()->setObjectName(QStringLiteral("N3"));
    help->addAction(updateNotificationsAction);
    help->addAction(sendFeedbackAction);
    help->addAction(aboutAction);

    loadButtonMenu = new QMenu(this);
    loadButtonMenu->setObjectName(QStringLiteral("PopupMenu3"));
    loadButtonMenu->addAction(loadButtonBatchAction);
    loadButton->setMenu(loadButtonMenu);

    // The window's shortcuts work without the menu bar being involved.
    addActions({newAction, loadAction, saveAction, exitAction, onlineHelpAction});

    // Strip HTML has no menu item: Ctrl+Return (and Ctrl+Enter on the keypad)
    // press the button from anywhere in the window, the panes included.
    stripButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    auto *stripOnEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    connect(stripOnEnter, &QShortcut::activated, stripButton, &QPushButton::click);

    auto tip = [](const QString &text, const QKeySequence &keys) -> QString {
        return text + QStringLiteral(" (") + keys.toString(QKeySequence::NativeText) + u')';
    };
    stripButton->setToolTip(tip(QStringLiteral("Convert the HTML on the left into plain text"), stripButton->shortcut()));
    loadButton->setToolTip(tip(QStringLiteral("Load an HTML file into the left pane"), loadAction->shortcut()));
    saveButton->setToolTip(tip(QStringLiteral("Save the text of the right pane as a file"), saveAction->shortcut()));

    // Buttons first, then the panes; Ctrl+Tab leaves a pane, where Tab indents.
    setTabOrder(loadButton, saveButton);
    setTabOrder(saveButton, sourcePane);
    setTabOrder(sourcePane, resultPane);
    setTabOrder(resultPane, stripButton);
}

void TAppForm::startUp()
{
    // Armed last, however start-up ends, so the command line's conversion
    // runs from the event loop once start-up is over: never nested inside
    // start-up's Strip command (which would then convert the loaded file a
    // second time), and never left out, or a program without a display
    // would wait for ever.
    const auto armCommandLine = qScopeGuard([this] { commandLineTimer->start(1); });
    setWindowTitle(AppTitle);

    EnableFileDrop(this, true);

    configurePane(sourcePane);
    configurePane(resultPane);

    m_sourceDocument.clear();
    m_resultDocument.clear();

    // Settings that cannot be read (no permission, too large) are reported
    // and left as they are; the window then starts with the defaults. A
    // change is put onto the file as it is when the change is saved, and
    // that save says why when the file still cannot be read.
    const QString folder = m_seams.dataFolder.isEmpty() ? DataFolder : m_seams.dataFolder;
    const QString settingsFile = folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("settings.ini"));
    try {
        m_settings = OpenSettingsStore(settingsFile);
        applySettings();
    } catch (const std::exception &error) {
        reportStartupError(QString::fromUtf8(error.what()) + QStringLiteral(" The default settings are used."));
        m_settings = std::make_unique<SettingsStore>(settingsFile, SettingsStore::StartEmpty{});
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

    if (pane == sourcePane) {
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
        autoStripAction->setChecked(true);
    if (autoStrip == QLatin1String("OFF"))
        autoStripAction->setChecked(false);
    // The command line reads the method and Ignore Whitespaces by the same rule.
    const StripSettings stored = ReadStripSettings(*m_settings);
    ignoreWhitespacesAction->setChecked(stored.ignoreWhitespaces);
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
    const QList<QAction *> items = stripMethodGroup->actions();
    for (QAction *item : items) {
        if (item->data().value<StripMethod>() == method)
            return item;
    }
    return regexMethodAction;
}

StripMethod TAppForm::checkedStripMethod() const
{
    const QAction *checked = stripMethodGroup->checkedAction();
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
    if (pane == sourcePane)
        m_sourcePaneHoldsDocument = false;
}

void TAppForm::stripClicked()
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
    // One at a time: a second waits for the first.
    if (m_job) {
        whenIdle([this, done = std::move(done)] { startStrip(done); }, false);
        return;
    }
    ConversionRequest request;
    request.method = checkedStripMethod();
    request.ignoreWhitespaces = ignoreWhitespacesAction->isChecked();
    request.result = m_resultDocument;
    // A disabled pane stands for the whole document; a pane that still holds
    // the loaded document unedited is read from the document, which is far
    // cheaper than a 100 MB pane. Otherwise the pane's bytes are copied once
    // here and decoded by the job.
    if (!sourcePane->isEnabled() || m_sourcePaneHoldsDocument) {
        request.text = m_sourceDocument.text();
        request.dropFinalBreak = sourcePane->isEnabled();
        m_paneBytes = QByteArray();
    } else {
        request.paneBytes = PaneBytes(sourcePane, m_paneBytes);
    }
    // Nobody sees the pane without a display.
    request.paneLimit = m_seams.headless ? -1 : DisplayLimit;

    auto *job = new ConversionJob(m_seams.conversions, this);
    m_job = job;
    m_jobDone = std::move(done);
    connect(job, &ConversionJob::statusChanged, this, &TAppForm::setStatusText);
    connect(job, &ConversionJob::renderingChanged, this, [this](bool rendering) {
        stripButton->setText(rendering ? QStringLiteral("Stop") : QStringLiteral("Strip HTML"));
    });
    connect(job, &ConversionJob::finished, this, [this](const ConversionResult &result) {
        showStripResult(result);
        endStrip(StripEnd::Finished, QString());
    });
    connect(job, &ConversionJob::failed, this, [this](const QString &reason, const Document &partial) {
        // What the conversion had made stands; the panes and the count keep
        // theirs.
        m_resultDocument = partial;
        endStrip(StripEnd::Failed, reason);
    });
    connect(job, &ConversionJob::stopped, this, [this] { endStrip(StripEnd::Stopped, QString()); });

    setStatusText(QStringLiteral("Stripping..."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    job->start(std::move(request));
}

void TAppForm::showStripResult(const ConversionResult &result)
{
    m_resultDocument = result.document;
    wordCountLabel->setText(QStringLiteral("Word Count: ") + FormatWordCount(result.wordCount) + QStringLiteral(" "));
    if (m_seams.headless || result.paneBytes.isNull()) {
        showResultDocument();
        return;
    }
    // The job made the pane's text: it goes in in one move.
    replacePaneContent(resultPane, [&] { FillPaneFromUtf8(resultPane, result.paneBytes); });
    resultPane->setEnabled(true);
    resultPane->setCursorPosition(0, 0);
    m_links->highlightVisible();
}

void TAppForm::endStrip(StripEnd end, const QString &error)
{
    ConversionJob *job = m_job;
    const quint32 elapsed = job->elapsedTicks();
    m_job = nullptr;
    job->deleteLater();
    QApplication::restoreOverrideCursor();
    stripButton->setText(QStringLiteral("Strip HTML"));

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

void TAppForm::showResultDocument()
{
    if (m_seams.headless) {
        // Nobody can see the pane without a display; the result lives in
        // m_resultDocument, which is what saving writes.
        resultPane->setEnabled(m_resultDocument.textLength() <= DisplayLimit);
        return;
    }
    if (m_resultDocument.textLength() > DisplayLimit) {
        showLargeDocumentNotice(resultPane);
    } else {
        replacePaneDocument(resultPane, m_resultDocument);
        resultPane->setEnabled(true);
    }
    resultPane->setCursorPosition(0, 0);
    m_links->highlightVisible();
}

void TAppForm::sourcePaneChanged()
{
    if (m_replacingInCode)
        return;
    m_sourcePaneHoldsDocument = false;
    // The editor reports a change while it is still in the middle of it, and
    // one edit may report several (typing over a selection: a deletion, then
    // an insertion). The Strip command starts once, after the edit has
    // completed.
    if (!autoStripAction->isChecked() || m_autoStripPending)
        return;
    m_autoStripPending = true;
    QMetaObject::invokeMethod(this, &TAppForm::runPendingAutoStrip, Qt::QueuedConnection);
}

void TAppForm::runPendingAutoStrip()
{
    m_autoStripPending = false;
    if (!autoStripAction->isChecked() || refusedDuringBatchRun())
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
    if (m_job && (watched == sourcePane || watched == resultPane)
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

void TAppForm::fitPanes()
{
    // The result pane takes half of the middle area, the source pane the rest.
    const int width = paneArea->width();
    const int right = width / 2;
    const int left = std::max(0, width - right - paneSplitter->handleWidth());
    paneSplitter->setSizes({left, right});
}

void TAppForm::newDocument()
{
    if (refusedDuringBatchRun())
        return;
    whenIdle([this] {
        m_stripPending = false;
        m_sourceDocument.clear();
        m_resultDocument.clear();
        m_loadedFileName.clear();
        replacePaneText(sourcePane, QString());
        sourcePane->setEnabled(true);
        replacePaneText(resultPane, QString());
        resultPane->setEnabled(true);
        setStatusText(QString());
    });
}

void TAppForm::quitProgram()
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

void TAppForm::openBatchWindow()
{
    runCommand([&] {
        // A new window each time, several may be open; each lives (hidden when
        // closed) as long as the main window.
        auto *batch = new TFormBatch(this);
        batch->show();
    });
}

void TAppForm::openFeedbackWindow()
{
    runCommand([&] {
        // A new window each time; it frees itself when closed.
        (new TFeedbackForm({}, this))->exec();
    });
}

void TAppForm::openAboutBox()
{
    runCommand([&] {
        // A new box each time; it frees itself when closed.
        (new TAboutBox({}, this))->exec();
    });
}

void TAppForm::openOnlineHelp()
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

void TAppForm::resetToDefaults()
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

void TAppForm::stripMethodChosen(QAction *item)
{
    runCommand([&] {
        item->setChecked(true);
        writeSetting(QStringLiteral("StripMethod"), StripMethodWord(item->data().value<StripMethod>()));
    });
}

void TAppForm::autoStripToggled()
{
    runCommand([&] {
        // The action has toggled itself already.
        writeSetting(QStringLiteral("AutoStrip"), autoStripAction->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    });
}

void TAppForm::ignoreWhitespacesToggled()
{
    runCommand([&] {
        writeSetting(QStringLiteral("IgnoreWhitespaces"),
                     ignoreWhitespacesAction->isChecked() ? QStringLiteral("ON") : QStringLiteral("OFF"));
    });
}

} // namespace peelmark
