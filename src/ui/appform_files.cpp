// Loading, saving and dropping files on the main window.
#include "ui/appform.h"

#include "platform/specialfolder.h"
#include "platform/tickcount.h"
#include "text/elapsedtime.h"
#include "text/textfile.h"
#include "ui/busycursor.h"
#include "ui/documentpane.h"
#include "ui/filedrop.h"
#include "ui/headless.h"
#include "ui/qsci.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <stdexcept>

namespace peelmark {

namespace {

// A file dialog's detail columns sized to what they show ("630 bytes",
// "HTML File"), not cut off; the name column takes the rest. Only Qt's own
// dialog has them: a native dialog looks after itself.
void fitDialogColumns(QFileDialog &dialog)
{
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
}

QString RunDialog(const AppFormSeams &seams, QFileDialog &dialog)
{
    fitDialogColumns(dialog);
    if (seams.runFileDialog)
        return seams.runFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

} // namespace

void TAppForm::loadFile(const QString &fileName, InputKinds kinds)
{
    BusyCursor busy;
    const quint32 start = TickCount();
    // A file that is not valid UTF-8 is decoded once more in the ANSI code
    // page, from the same bytes: a pipe or a FIFO can be read only once.
    // The document is replaced only when the load succeeds.
    Document loaded;
    loaded.setText(LoadTextFile(fileName, kinds));
    m_loadedFileName = fileName;
    m_dialogFolder = QFileInfo(fileName).absolutePath();
    setSourceDocument(std::move(loaded));
    const quint32 elapsed = ElapsedTicks(start, TickCount());
    setStatusText(QStringLiteral("Load Time: ") + FormatSeconds(elapsed) + QStringLiteral(" sec"));
}

void TAppForm::setSourceDocument(Document document)
{
    m_sourceDocument = std::move(document);
    // Loading is no edit: a Strip command that waited for one is dropped.
    m_stripPending = false;
    showSourceDocument();
}

void TAppForm::setResultDocument(Document document)
{
    m_resultDocument = std::move(document);
    showResultDocument();
}

void TAppForm::showSourceDocument()
{
    // Loading is not an edit: both replacements keep Auto Strip quiet.
    if (m_sourceDocument.textLength() <= DisplayLimit) {
        // Without a display nobody sees the pane: the Strip command reads the
        // document instead of a copy that would double the memory.
        if (m_seams.headless)
            replacePaneText(sourcePane, QString());
        else
            replacePaneDocument(sourcePane, m_sourceDocument);
        m_sourcePaneHoldsDocument = true;
        sourcePane->setEnabled(true);
    } else {
        // The pane is disabled: the Strip command then reads m_sourceDocument.
        showLargeDocumentNotice(sourcePane);
    }
    sourcePane->setCursorPosition(0, 0);
}

void TAppForm::replacePaneDocument(QsciScintilla *pane, const Document &document)
{
    replacePaneContent(pane, [&] { FillPaneFromDocument(pane, document); });
}

void TAppForm::saveResult(const QString &fileName)
{
    // The result as the Strip command left it, not the pane's content. A
    // regular file is replaced atomically, so a failed save leaves it whole.
    SaveTextToFile(fileName, m_resultDocument.text());
}

void TAppForm::loadClicked()
{
    if (refusedDuringBatchRun())
        return;
    runCommand([&] {
        QFileDialog OpenDialog1(this);
        OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
        // A typed name need not exist; loading it reports the error.
        OpenDialog1.setFileMode(QFileDialog::AnyFile);
        OpenDialog1.setDefaultSuffix(QStringLiteral("html"));
        // "*", not "*.*": many files here have no extension, and "*.*" would hide them.
        OpenDialog1.setNameFilters({QStringLiteral("HTML File (*.htm*)"), QStringLiteral("Any File (*)")});
        OpenDialog1.setDirectory(dialogFolder());
        const QString fileName = RunDialog(m_seams, OpenDialog1);
        if (!fileName.isEmpty())
            whenIdle([this, fileName] { loadFile(fileName); });
    });
}

void TAppForm::saveClicked()
{
    runCommand([&] {
        QFileDialog SaveDialog1(this);
        SaveDialog1.setObjectName(QStringLiteral("SaveDialog1"));
        SaveDialog1.setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog1.setFileMode(QFileDialog::AnyFile);
        SaveDialog1.setDefaultSuffix(QStringLiteral("txt"));
        SaveDialog1.setNameFilters({QStringLiteral("TXT File (*.txt)"), QStringLiteral("Any File (*)")});
        SaveDialog1.setDirectory(dialogFolder());
        // The loaded page's name with the text ending: page.html gives page.txt.
        if (!m_loadedFileName.isEmpty())
            SaveDialog1.selectFile(QFileInfo(m_loadedFileName).completeBaseName() + QStringLiteral(".txt"));
        // Asking before overwriting is the dialog's default (no DontConfirmOverwrite).
        const QString fileName = RunDialog(m_seams, SaveDialog1);
        if (fileName.isEmpty())
            return;
        m_dialogFolder = QFileInfo(fileName).absolutePath();
        BusyCursor busy;
        saveResult(fileName);
    });
}

QString TAppForm::dialogFolder() const
{
    // The folder last used in this run; at first the user's documents.
    if (!m_dialogFolder.isEmpty())
        return m_dialogFolder;
    const QString documents = GetSpecialFolder(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void TAppForm::loadDroppedFiles(const QStringList &fileNames)
{
    if (refusedDuringBatchRun())
        return;
    // Each file replaces the previous one; the first failure ends the drop.
    whenIdle([this, fileNames] {
        for (const QString &fileName : fileNames)
            loadFile(fileName);
    });
}

void TAppForm::dragEnterEvent(QDragEnterEvent *event)
{
    AcceptFileDrag(event);
}

void TAppForm::dragMoveEvent(QDragMoveEvent *event)
{
    AcceptFileDrag(event);
}

void TAppForm::dropEvent(QDropEvent *event)
{
    const QStringList fileNames = DroppedFileNames(event->mimeData());
    if (fileNames.isEmpty())
        return;
    event->acceptProposedAction();
    // Loaded after the drop has been answered, so that the program the files
    // came from is not kept waiting while they load, and an error box does
    // not open in the middle of the drag and drop exchange.
    QTimer::singleShot(0, this, [this, fileNames] { loadDroppedFiles(fileNames); });
}

bool TAppForm::filterPaneDrop(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    // The panes do not take files themselves: a drag that carries local files
    // is handled by the window, wherever it is dropped. Other drags (text, web
    // addresses) stay with the pane.
    return RouteFileDrag(event, [this](QDropEvent *drop) { dropEvent(drop); });
}

} // namespace peelmark
