#include "ui/batchform.h"

#include "localization/languages.h"
#include "platform/pinnedfolder.h"
#include "platform/specialfolder.h"
#include "text/batchfiles.h"
#include "text/outputfolder.h"
#include "text/textfile.h"
#include "text/whitespace.h"
#include "ui/appform.h"
#include "ui/filedrop.h"
#include "ui/headless.h"
#include "ui/icons.h"
#include "ui/messagedialog.h"
#include "ui/paneeditor.h"
#include "ui/qsci.h"
#include "ui/screenfit.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace peelmark {

QString TFormBatch::LastBatchFolder;

namespace {

QPushButton *MakeButton(QWidget *parent, const char *name, const QString &caption, const char *icon)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setIcon(AppIcon(QLatin1String(icon)));
    button->setIconSize(QSize(22, 22));
    button->setFixedSize(120, 35);
    button->setAutoDefault(false);
    return button;
}

// An error message for the one-line status panel: each run of line breaks
// becomes a space.
QString OnOneStatusLine(const QString &message)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    return QString(message).replace(lineBreaks, QStringLiteral(" ")).trimmed();
}

} // namespace

struct TFormBatch::Run {
    QStringList files;
    qsizetype next = 0;
    int converted = 0;
    QString currentFile;
    QString failure;
    // A file's conversion runs in the main window.
    bool converting = false;
    UniqueFileNames outputNames;
    std::map<QString, PinnedFolder> outputFolders;
};

TFormBatch::TFormBatch(TAppForm *mainForm, BatchFormSeams seams)
    : QMainWindow(mainForm, Qt::Window)
    , m_mainForm(mainForm)
    , m_target(mainForm)
    , m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("FormBatch"));
    setWindowTitle(QStringLiteral("Batch Processing"));
    setWindowIcon(AppIcon(QStringLiteral("multiple")));
    createWidgets();
    createListMenu();
    configureList();

    // Client area 587 x 441, centred on the screen, smaller on a small one.
    PlaceOnScreen(this, QSize(587, 441));
    startUp();
    // Closing the main window ends the program: a run stops with it.
    m_mainForm->installEventFilter(this);
}

TFormBatch::~TFormBatch() = default;

void TFormBatch::createWidgets()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);

    topBar = new QWidget(central);
    topBar->setObjectName(QStringLiteral("Panel2"));
    topBar->setFixedHeight(41);
    auto *top = new QHBoxLayout(topBar);
    top->setContentsMargins(0, 3, 0, 3);
    top->setSpacing(3);
    addFilesButton = MakeButton(topBar, "Button3", QStringLiteral("Add Files..."), "add");
    addFolderButton = MakeButton(topBar, "Button4", QStringLiteral("Add Folder..."), "folder_add");
    includeSubfoldersBox = new QCheckBox(QStringLiteral("Include Subfolders"), topBar);
    includeSubfoldersBox->setObjectName(QStringLiteral("IncludeSubfolders1"));
    includeSubfoldersBox->setMinimumWidth(110);
    includeSubfoldersBox->setChecked(false);
    top->addWidget(addFilesButton);
    top->addWidget(addFolderButton);
    top->addSpacing(6);
    top->addWidget(includeSubfoldersBox);
    top->addStretch(1);

    fileList = new QsciScintilla(central);
    fileList->setObjectName(QStringLiteral("SynEdit1"));

    bottomBar = new QWidget(central);
    bottomBar->setObjectName(QStringLiteral("Panel1"));
    bottomBar->setFixedHeight(41);
    auto *bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(0, 3, 0, 3);
    bottom->setSpacing(3);
    outputFolderLabel = new QLabel(QStringLiteral("Output Directory:"), bottomBar);
    outputFolderLabel->setObjectName(QStringLiteral("Label1"));
    outputFolderLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    outputFolderEdit = new QLineEdit(bottomBar);
    outputFolderEdit->setObjectName(QStringLiteral("Edit1"));
    browseButton = MakeButton(bottomBar, "Button1", QStringLiteral("Browse..."), "folder");
    startButton = MakeButton(bottomBar, "ButtonStart", QStringLiteral("START"), "arrow");
    bottom->addWidget(outputFolderLabel);
    bottom->addWidget(outputFolderEdit, 1);
    bottom->addWidget(browseButton);
    bottom->addWidget(startButton);

    layout->addWidget(topBar);
    layout->addWidget(fileList, 1);
    layout->addWidget(bottomBar);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    m_statusPanel->setMinimumWidth(50);
    m_statusPanel->setContentsMargins(4, 0, 4, 0);
    statusBar()->addWidget(m_statusPanel, 1);
    // Files done of the lines listed; shown only while a run is going.
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("ProgressBar1"));
    progressBar->setFixedWidth(160);
    progressBar->setFormat(QStringLiteral("%v / %m"));
    progressBar->hide();
    statusBar()->addPermanentWidget(progressBar);

    connect(addFilesButton, &QPushButton::clicked, this, &TFormBatch::addFilesClicked);
    connect(addFolderButton, &QPushButton::clicked, this, &TFormBatch::addFolderClicked);
    connect(browseButton, &QPushButton::clicked, this, &TFormBatch::browseClicked);
    connect(startButton, &QPushButton::clicked, this, &TFormBatch::startClicked);
}

void TFormBatch::createListMenu()
{
    fileListMenu = CreateEditMenu(fileList, this,
                                {"PopupMenu1", {"Undo1", "Cut1", "Copy1", "Paste1", "Delete1", "SelectAll1"},
                                 {"N1", "N2"}},
                                {&undoAction, &cutAction, &copyAction, &pasteAction, &deleteAction, &selectAllAction});
}

void TFormBatch::configureList()
{
    ConfigureEditor(fileList);
    // Files dropped on the list are added by the window, not inserted as text.
    fileList->viewport()->installEventFilter(this);
    fileList->installEventFilter(this);
}

void TFormBatch::startUp()
{
    outputFolderEdit->setText(GetSpecialFolder(QStandardPaths::DesktopLocation));
    EnableFileDrop(this, true);
}

QString TFormBatch::statusText() const
{
    return m_statusPanel->text();
}

void TFormBatch::setStatusText(const QString &text)
{
    m_statusPanel->setText(text);
}

void TFormBatch::appendLines(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const QString crlf = QStringLiteral("\r\n");
    // Each path becomes a line of its own after the last one.
    QString text = lines.join(crlf);
    if (fileList->length() > 0)
        text.prepend(crlf);
    fileList->append(text);
}

QStringList TFormBatch::runDialog(QFileDialog &dialog)
{
    if (m_seams.runFileDialog)
        return m_seams.runFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QStringList TFormBatch::runFolderDialog(bool several)
{
    QFileDialog dialog(this, QStringLiteral("Select folder:"));
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // The platform's own folder pickers take one folder; Qt's dialog takes several.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (!LastBatchFolder.isEmpty())
        dialog.setDirectory(LastBatchFolder);
    if (several) {
        for (QAbstractItemView *view : dialog.findChildren<QAbstractItemView *>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    return runDialog(dialog);
}

void TFormBatch::addFilesClicked()
{
    clearRefusal();
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    // One file per use; a typed name need not exist (the run reports it).
    OpenDialog1.setFileMode(QFileDialog::AnyFile);
    OpenDialog1.setDefaultSuffix(QStringLiteral("html"));
    OpenDialog1.setNameFilters({QStringLiteral("HTML Files (*.htm*)"), QStringLiteral("Any File (*)")});
    addDroppedFiles(runDialog(OpenDialog1));
    // The caret goes to the last line but one, whether or not a file was added.
    fileList->setCursorPosition(std::max(0, fileList->lines() - 2), 0);
}

void TFormBatch::addFolderClicked()
{
    clearRefusal();
    const QStringList folders = runFolderDialog(true);
    if (folders.isEmpty())
        return;
    LastBatchFolder = folders.first();
    for (const QString &folder : folders)
        addFolder(folder);
}

void TFormBatch::browseClicked()
{
    clearRefusal();
    const QStringList folders = runFolderDialog(false);
    if (folders.isEmpty())
        return;
    LastBatchFolder = folders.first();
    outputFolderEdit->setText(folders.first());
}

void TFormBatch::addFolder(const QString &folderName)
{
    addFilesInFolder(folderName);
}

void TFormBatch::addFilesInFolder(const QString &dirName)
{
    const FolderListing listing = ListHtmlFiles(dirName, includeSubfoldersBox->isChecked());
    appendLines(listing.files);
    reportUnlistable(listing.unlistable);
}

void TFormBatch::addDroppedFiles(const QStringList &fileNames)
{
    QStringList listable, unlistable;
    for (const QString &name : fileNames)
        (FitsOnOneLine(name) ? listable : unlistable).append(name);
    appendLines(listable);
    reportUnlistable(unlistable);
}

void TFormBatch::reportUnlistable(const QStringList &names)
{
    if (names.isEmpty())
        return;
    // A few names are enough to find the rest.
    constexpr qsizetype kShown = 3;
    QStringList shown;
    for (const QString &name : names.mid(0, kShown))
        shown.append(OnOneLine(name));
    QString text = QStringLiteral("Not added, the name holds a line break or bytes that are not UTF-8: ")
        + shown.join(QStringLiteral(", "));
    if (names.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(names.size() - kShown);
    setStatusText(text);
}

void TFormBatch::startClicked()
{
    // While a run goes the button reads STOP.
    if (m_running) {
        requestStop();
        return;
    }
    clearRefusal();
    // One run at a time: another window's run converts with the same main
    // window, which also converts one page at a time.
    if (m_target->runningBatch()) {
        showRefusal(QStringLiteral("Another batch run is going on: wait for it to end, or stop it."));
        return;
    }
    if (m_target->isConverting()) {
        showRefusal(QStringLiteral("The main window is converting: wait for it to end, or stop it with Esc."));
        return;
    }
    // The list as it stands now is the run's: editing it meanwhile changes
    // nothing in the run.
    QStringList files;
    for (int i = 0; i < fileList->lines(); ++i) {
        const QString line = TrimControls(fileList->text(i)).toString();
        if (!line.isEmpty())
            files.append(line);
    }
    if (files.isEmpty()) {
        const QString caption = TranslateText(QStringLiteral("WARNING"));
        const QString text = QStringLiteral("No file added!");
        if (m_seams.warn)
            m_seams.warn(caption, text);
        else
            MessageDlgCustom(text, MsgDlgType::Warning, QMessageBox::Ok, caption, {}, this);
        return;
    }
    // A folder that cannot be made would fail at the first file: say so
    // before anything starts.
    try {
        CreateOutputFolder(outputFolderEdit->text());
    } catch (const std::exception &error) {
        reportError(QString::fromUtf8(error.what()));
        return;
    }

    m_run = std::make_unique<Run>();
    m_run->files = std::move(files);
    m_running = true;
    m_stopRequested = false;
    m_closedDuringRun = false;
    startButton->setText(TranslateText(QStringLiteral("STOP")));
    progressBar->setRange(0, int(m_run->files.size()));
    progressBar->setValue(0);
    progressBar->show();
    convertNextFile();
}

void TFormBatch::reportError(const QString &message)
{
    if (m_seams.showError)
        m_seams.showError(message);
    else
        ShowErrorMessage(message);
}

void TFormBatch::showRefusal(const QString &text)
{
    // Over the run's own statuses until the user does something here.
    statusBar()->showMessage(text);
    QApplication::beep();
}

QString TFormBatch::refusalText() const
{
    return statusBar()->currentMessage();
}

void TFormBatch::clearRefusal()
{
    statusBar()->clearMessage();
}

void TFormBatch::requestStop()
{
    if (!m_running)
        return;
    m_stopRequested = true;
    // Pressed once is enough: the file being converted is dropped, the
    // outputs already written stay.
    startButton->setEnabled(false);
    if (m_run->converting)
        m_target->stopConversion();
    else
        QMetaObject::invokeMethod(this, &TFormBatch::convertNextFile, Qt::QueuedConnection);
}

void TFormBatch::convertNextFile()
{
    if (!m_running || m_run->converting)
        return;
    if (m_stopRequested) {
        endRun(RunEnd::Stopped);
        return;
    }
    if (m_run->next >= m_run->files.size()) {
        endRun(RunEnd::Completed);
        return;
    }
    const QString line = m_run->files[m_run->next];
    m_run->currentFile = line;
    progressBar->setValue(int(m_run->next));
    ++m_run->next;
    setStatusText(QStringLiteral("Processing ") + line + QStringLiteral("..."));
    try {
        // The output folder and the main window's method and options are
        // read again for every file. Each output folder is opened once, when
        // a file first goes there (a link the user named is followed then),
        // and written relative to what was opened: a folder swapped for a
        // link while the run goes is never written through.
        const QString folderName = outputFolderEdit->text();
        auto folder = m_run->outputFolders.find(folderName);
        if (folder == m_run->outputFolders.end()) {
            CreateOutputFolder(folderName);
            folder = m_run->outputFolders.emplace(folderName, PinnedFolder::open(folderName, false)).first;
        }
        m_target->loadBatchFile(line);
        m_run->converting = true;
        m_target->startBatchStrip([this, folderName, output = BatchOutputPath(folderName, line)](
                                      StripEnd end, const QString &error) {
            m_run->converting = false;
            fileConverted(end, error, folderName, output);
        });
    } catch (const std::exception &error) {
        m_run->converting = false;
        m_run->failure = QString::fromUtf8(error.what());
        endRun(RunEnd::Failed);
    }
}

void TFormBatch::fileConverted(StripEnd end, const QString &error, const QString &folderName, const QString &output)
{
    switch (end) {
    case StripEnd::Stopped:
        endRun(RunEnd::Stopped);
        return;
    case StripEnd::Failed:
        m_run->failure = error;
        endRun(RunEnd::Failed);
        return;
    case StripEnd::Finished:
        break;
    }
    try {
        // The name is claimed only as the text is written, whole: a file or
        // a link that appeared there while this file was converted is
        // neither replaced nor written through; the next free name is taken
        // instead.
        SaveTextToNewFile(m_run->outputFolders.at(folderName), m_target->batchResult().text(),
                          [&] { return m_run->outputNames.next(output); });
    } catch (const std::exception &saveError) {
        m_run->failure = QString::fromUtf8(saveError.what());
        endRun(RunEnd::Failed);
        return;
    }
    ++m_run->converted;
    // The next file from the event loop, which paints this one's status.
    QMetaObject::invokeMethod(this, &TFormBatch::convertNextFile, Qt::QueuedConnection);
}

void TFormBatch::endRun(RunEnd end)
{
    const std::unique_ptr<Run> run = std::move(m_run);
    m_running = false;
    startButton->setText(QStringLiteral("START"));
    startButton->setEnabled(true);
    progressBar->hide();
    clearRefusal();
    switch (end) {
    case RunEnd::Failed:
        // Set before the message box, which keeps the run's end waiting.
        setStatusText(QStringLiteral("Stopped at ") + run->currentFile + QStringLiteral(": ")
                      + OnOneStatusLine(run->failure));
        reportError(run->failure);
        return;
    case RunEnd::Stopped: {
        const QString count = QString::number(run->converted)
                              + (run->converted == 1 ? QStringLiteral(" file converted") : QStringLiteral(" files converted"));
        setStatusText(QStringLiteral("Stopped: ") + count);
        // This window's status went out of sight with it.
        if (m_closedDuringRun)
            m_target->showBatchStatus(QStringLiteral("Batch stopped: ") + count);
        break;
    }
    case RunEnd::Completed:
        setStatusText(QStringLiteral("Completed"));
        QApplication::beep();
        break;
    }
}

void TFormBatch::closeEvent(QCloseEvent *event)
{
    // Closing only hides the window; a run it started stops with it.
    if (m_running) {
        m_closedDuringRun = true;
        requestStop();
    }
    QMainWindow::closeEvent(event);
}

bool TFormBatch::closeOnEscape(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // During a run Escape stops it, as STOP does; otherwise it closes the
    // window.
    if (m_running)
        requestStop();
    else
        close();
    return true;
}

void TFormBatch::keyPressEvent(QKeyEvent *event)
{
    if (!closeOnEscape(event))
        QMainWindow::keyPressEvent(event);
}

void TFormBatch::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptFileDrag(event);
}

void TFormBatch::dragMoveEvent(QDragMoveEvent *event)
{
    AcceptFileDrag(event);
}

void TFormBatch::dropEvent(QDropEvent *event)
{
    const QStringList fileNames = DroppedFileNames(event->mimeData());
    if (fileNames.isEmpty())
        return;
    event->acceptProposedAction();
    addDroppedFiles(fileNames);
}

bool TFormBatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainForm && event->type() == QEvent::Close && m_running)
        requestStop();
    // The list takes Escape for itself (it cancels a selection mode there);
    // in this window Escape closes the window.
    if (watched == fileList && closeOnEscape(event))
        return true;
    // A list of paths takes no tabs: Tab and Ctrl+Tab go on to the next
    // control (Shift: the one before), so the output folder, Browse and
    // START are reachable forwards.
    if (watched == fileList && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers others = key->modifiers() & ~(Qt::ShiftModifier | Qt::ControlModifier);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && others == Qt::NoModifier) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    // Drags that carry local files go to the window wherever they are dropped;
    // other drags (text moved inside the list) stay with the list.
    if (watched == fileList->viewport() && RouteFileDrag(event, [this](QDropEvent *drop) { dropEvent(drop); }))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

} // namespace peelmark
