#include "ui/batchform.h"

#include "localization/languages.h"
#include "platform/pinnedfolder.h"
#include "platform/specialfolder.h"
#include "text/batchfiles.h"
#include "text/outputfolder.h"
#include "text/textfile.h"
#include "text/whitespace.h"
#include "ui/appform.h"
#include "ui/conversiongate.h"
#include "ui/eventyield.h"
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
#include <optional>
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
    FormCreate();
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

    Panel2 = new QWidget(central);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(41);
    auto *top = new QHBoxLayout(Panel2);
    top->setContentsMargins(0, 3, 0, 3);
    top->setSpacing(3);
    Button3 = MakeButton(Panel2, "Button3", QStringLiteral("Add Files..."), "add");
    Button4 = MakeButton(Panel2, "Button4", QStringLiteral("Add Folder..."), "folder_add");
    IncludeSubfolders1 = new QCheckBox(QStringLiteral("Include Subfolders"), Panel2);
    IncludeSubfolders1->setObjectName(QStringLiteral("IncludeSubfolders1"));
    IncludeSubfolders1->setMinimumWidth(110);
    IncludeSubfolders1->setChecked(false);
    top->addWidget(Button3);
    top->addWidget(Button4);
    top->addSpacing(6);
    top->addWidget(IncludeSubfolders1);
    top->addStretch(1);

    SynEdit1 = new QsciScintilla(central);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));

    Panel1 = new QWidget(central);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(41);
    auto *bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 3, 0, 3);
    bottom->setSpacing(3);
    Label1 = new QLabel(QStringLiteral("Output Directory:"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Button1 = MakeButton(Panel1, "Button1", QStringLiteral("Browse..."), "folder");
    ButtonStart = MakeButton(Panel1, "ButtonStart", QStringLiteral("START"), "arrow");
    bottom->addWidget(Label1);
    bottom->addWidget(Edit1, 1);
    bottom->addWidget(Button1);
    bottom->addWidget(ButtonStart);

    layout->addWidget(Panel2);
    layout->addWidget(SynEdit1, 1);
    layout->addWidget(Panel1);
    setCentralWidget(central);

    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    m_statusPanel = new QLabel(this);
    m_statusPanel->setObjectName(QStringLiteral("StatusPanel"));
    m_statusPanel->setMinimumWidth(50);
    m_statusPanel->setContentsMargins(4, 0, 4, 0);
    statusBar()->addWidget(m_statusPanel, 1);
    // Files done of the lines listed; shown only while a run is going.
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedWidth(160);
    ProgressBar1->setFormat(QStringLiteral("%v / %m"));
    ProgressBar1->hide();
    statusBar()->addPermanentWidget(ProgressBar1);

    connect(Button3, &QPushButton::clicked, this, &TFormBatch::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TFormBatch::Button4Click);
    connect(Button1, &QPushButton::clicked, this, &TFormBatch::Button1Click);
    connect(ButtonStart, &QPushButton::clicked, this, &TFormBatch::ButtonStartClick);
}

void TFormBatch::createListMenu()
{
    PopupMenu1 = CreateEditMenu(SynEdit1, this,
                                {"PopupMenu1", {"Undo1", "Cut1", "Copy1", "Paste1", "Delete1", "SelectAll1"},
                                 {"N1", "N2"}},
                                {&Undo1, &Cut1, &Copy1, &Paste1, &Delete1, &SelectAll1});
}

void TFormBatch::configureList()
{
    ConfigureEditor(SynEdit1);
    // Files dropped on the list are added by the window, not inserted as text.
    SynEdit1->viewport()->installEventFilter(this);
    SynEdit1->installEventFilter(this);
}

void TFormBatch::FormCreate()
{
    Edit1->setText(GetSpecialFolder(QStandardPaths::DesktopLocation));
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
    if (SynEdit1->length() > 0)
        text.prepend(crlf);
    SynEdit1->append(text);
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

void TFormBatch::Button3Click()
{
    QFileDialog OpenDialog1(this);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    // One file per use; a typed name need not exist (the run reports it).
    OpenDialog1.setFileMode(QFileDialog::AnyFile);
    OpenDialog1.setDefaultSuffix(QStringLiteral("html"));
    OpenDialog1.setNameFilters({QStringLiteral("HTML Files (*.htm*)"), QStringLiteral("Any File (*)")});
    WMDropFiles(runDialog(OpenDialog1));
    // The caret goes to the last line but one, whether or not a file was added.
    SynEdit1->setCursorPosition(std::max(0, SynEdit1->lines() - 2), 0);
}

void TFormBatch::Button4Click()
{
    const QStringList folders = runFolderDialog(true);
    if (folders.isEmpty())
        return;
    LastBatchFolder = folders.first();
    for (const QString &folder : folders)
        AddMyFolder(folder);
}

void TFormBatch::Button1Click()
{
    const QStringList folders = runFolderDialog(false);
    if (folders.isEmpty())
        return;
    LastBatchFolder = folders.first();
    Edit1->setText(folders.first());
}

void TFormBatch::AddMyFolder(const QString &folderName)
{
    AddAllFilesInDir(folderName);
}

void TFormBatch::AddAllFilesInDir(const QString &dirName)
{
    const FolderListing listing = ListHtmlFiles(dirName, IncludeSubfolders1->isChecked());
    appendLines(listing.files);
    reportUnlistable(listing.unlistable);
}

void TFormBatch::WMDropFiles(const QStringList &fileNames)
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

void TFormBatch::ButtonStartClick()
{
    // While a run goes the button reads STOP.
    if (m_running) {
        requestStop();
        return;
    }
    // One run at a time: another window's run converts with the same main
    // window.
    if (m_target->runningBatch()) {
        setStatusText(QStringLiteral("Another batch run is going on: wait for it to end, or stop it."));
        QApplication::beep();
        return;
    }
    if (TrimControls(SynEdit1->text()).isEmpty()) {
        const QString caption = TranslateText(QStringLiteral("WARNING"));
        const QString text = QStringLiteral("No file added!");
        if (m_seams.warn)
            m_seams.warn(caption, text);
        else
            MessageDlgCustom(text, MsgDlgType::Warning, QMessageBox::Ok, caption, {}, this);
        return;
    }
    auto report = [this](const QString &message) {
        if (m_seams.showError)
            m_seams.showError(message);
        else
            ShowErrorMessage(message);
    };
    // A folder that cannot be made would fail at the first file: say so
    // before anything starts.
    try {
        CreateOutputFolder(Edit1->text());
    } catch (const std::exception &error) {
        report(QString::fromUtf8(error.what()));
        return;
    }

    m_running = true;
    m_stopRequested = false;
    ButtonStart->setText(TranslateText(QStringLiteral("STOP")));
    ConversionGate::MarkAsStopButton(ButtonStart, true);
    ProgressBar1->setRange(0, SynEdit1->lines());
    ProgressBar1->setValue(0);
    ProgressBar1->show();
    // A failure stops the run at its file, which the status then names.
    std::optional<QString> failure;
    int converted = 0;
    QString currentFile;
    m_closedDuringRun = false;
    try {
        runBatch(converted, currentFile);
    } catch (const ConversionStopped &) {
        // STOP, Escape or a closed window ended the file's conversion.
        m_stopRequested = true;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    m_running = false;
    ConversionGate::MarkAsStopButton(ButtonStart, false);
    ConversionGate::ClearStopRequest();
    ButtonStart->setText(QStringLiteral("START"));
    ButtonStart->setEnabled(true);
    ProgressBar1->hide();
    if (failure) {
        // Set before the message box, which keeps the run's end waiting.
        setStatusText(QStringLiteral("Stopped at ") + currentFile + QStringLiteral(": ") + OnOneStatusLine(*failure));
        report(*failure);
        return;
    }
    if (m_stopRequested) {
        const QString count = QString::number(converted)
                              + (converted == 1 ? QStringLiteral(" file converted") : QStringLiteral(" files converted"));
        setStatusText(QStringLiteral("Stopped: ") + count);
        // This window's status went out of sight with it.
        if (m_closedDuringRun)
            m_target->showBatchStatus(QStringLiteral("Batch stopped: ") + count);
        return;
    }
    setStatusText(QStringLiteral("Completed"));
    QApplication::beep();
}

void TFormBatch::requestStop()
{
    m_stopRequested = true;
    // Pressed once is enough: the run ends with the file it is on, whose
    // conversion ends now when the browser engine works on it.
    ButtonStart->setEnabled(false);
    ConversionGate::RequestStop();
}

void TFormBatch::runBatch(int &converted, QString &currentFile)
{
    UniqueFileNames outputNames;
    // Each output folder is opened once, when a file first goes there (a link
    // the user named is followed then), and written relative to what was
    // opened: a folder swapped for a link while the run goes is never written
    // through.
    std::map<QString, PinnedFolder> outputFolders;
    // The list, the output folder and the main window's method and options may
    // change while the run yields, so each is read again for every line.
    for (int i = 0; i < SynEdit1->lines() && !m_stopRequested; ++i) {
        const QString line = TrimControls(SynEdit1->text(i)).toString();
        if (line.isEmpty())
            continue;
        currentFile = line;
        const QString folderName = Edit1->text();
        auto folder = outputFolders.find(folderName);
        if (folder == outputFolders.end()) {
            CreateOutputFolder(folderName);
            folder = outputFolders.emplace(folderName, PinnedFolder::open(folderName, false)).first;
        }
        const QString output = BatchOutputPath(folderName, line);
        ProgressBar1->setRange(0, SynEdit1->lines());
        ProgressBar1->setValue(i);
        setStatusText(QStringLiteral("Processing ") + line + QStringLiteral("..."));
        YieldToEventLoop();
        // Stopped while the status was painted: this file has not begun.
        if (m_stopRequested)
            break;

        // The name is claimed only as
        // the text is written, whole: a file or a link that appeared there
        // while this file was converted is neither replaced nor written
        // through; the next free name is taken instead.
        m_target->loadBatchFile(line);
        m_target->stripBatchFile();
        SaveTextToNewFile(folder->second, m_target->batchResult().text(), [&] { return outputNames.next(output); });
        ++converted;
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
    if (event->type() != QEvent::KeyPress || m_running)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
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
    WMDropFiles(fileNames);
}

bool TFormBatch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_mainForm && event->type() == QEvent::Close && m_running)
        requestStop();
    // The list takes Escape for itself (it cancels a selection mode there);
    // in this window Escape closes the window.
    if (watched == SynEdit1 && closeOnEscape(event))
        return true;
    // Drags that carry local files go to the window wherever they are dropped;
    // other drags (text moved inside the list) stay with the list.
    if (watched == SynEdit1->viewport() && RouteFileDrag(event, [this](QDropEvent *drop) { dropEvent(drop); }))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

} // namespace peelmark
