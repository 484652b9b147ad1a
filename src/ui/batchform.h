#pragma once

#include <QMainWindow>
#include <QStringList>

#include "ui/batchtarget.h"

#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QsciScintilla;

namespace peelmark {

class BatchTarget;
class TAppForm;

// What the batch window reaches outside itself, replaceable so that tests can
// run it without dialogs. An empty member means the real thing.
struct BatchFormSeams {
    // Runs OpenDialog1 or a folder dialog, set up by the caller; returns the
    // chosen paths in the dialog's order, none when cancelled.
    std::function<QStringList(QFileDialog &dialog)> runFileDialog;
    // Shows the warning box of an empty list.
    std::function<void(const QString &caption, const QString &text)> warn;
    // Reports the error that stopped a run.
    std::function<void(const QString &message)> showError;
};

// The batch processing window: a list of HTML files, one path per line, each
// converted into a text file of the output directory by the main window's
// load, Strip command and save, with the method and options chosen there.
// Modeless; closing only hides it. The controls are public so that tests can
// drive the window as a user would; their object names are their form names.
class TFormBatch : public QMainWindow
{
    Q_OBJECT

public:
    explicit TFormBatch(TAppForm *mainForm, BatchFormSeams seams = {});
    ~TFormBatch() override;

    // The folder last chosen in a folder dialog of any batch window; where
    // the next folder dialog starts.
    static QString LastBatchFolder;

    QWidget *topBar = nullptr;
    QPushButton *addFilesButton = nullptr; // Add Files...
    QPushButton *addFolderButton = nullptr; // Add Folder...
    QCheckBox *includeSubfoldersBox = nullptr;
    QsciScintilla *fileList = nullptr;
    QWidget *bottomBar = nullptr;
    QLabel *outputFolderLabel = nullptr;
    QLineEdit *outputFolderEdit = nullptr;
    QPushButton *browseButton = nullptr; // Browse...
    QPushButton *startButton = nullptr;
    QProgressBar *progressBar = nullptr;
    QMenu *fileListMenu = nullptr;
    QAction *undoAction = nullptr, *cutAction = nullptr, *copyAction = nullptr, *pasteAction = nullptr,
            *deleteAction = nullptr, *selectAllAction = nullptr;

    // The status panel's text.
    QString statusText() const;
    // A run is going: from the press of START until its last file is done or
    // it has stopped.
    bool isRunning() const { return m_running; }
    // Stops the run: the file being converted is dropped, and the outputs
    // already written stay.
    void requestStop();
    // A refusal (of a command that would change what the run works with)
    // stays in the status bar, over the run's own statuses, until the user
    // presses a button here or the run ends; with a beep.
    void showRefusal(const QString &text);
    // The status bar's refusal, if one shows.
    QString refusalText() const;

    // Appends the HTML files of a folder (with its subfolders when "Include
    // Subfolders" is checked) to the list.
    void addFolder(const QString &folderName);
    void addFilesInFolder(const QString &dirName);
    // Appends dropped (or chosen) paths to the list as they are: folders and
    // files of any type, but no name with a line break (it would become two
    // lines); those are named in the status bar.
    void addDroppedFiles(const QStringList &fileNames);

public Q_SLOTS:
    void addFilesClicked();
    void addFolderClicked();
    void browseClicked();
    void startClicked();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createWidgets();
    void createListMenu();
    void configureList();
    void startUp();
    void appendLines(const QStringList &lines);
    // Runs a folder dialog starting at LastBatchFolder; returns the chosen folders.
    QStringList runFolderDialog(bool several);
    QStringList runDialog(QFileDialog &dialog);
    void setStatusText(const QString &text);
    // Names the paths that were not added because they cannot be one line.
    void reportUnlistable(const QStringList &names);
    // A run's steps, driven by the main window's Strip command: load and
    // start converting the next file, save what it gave, and the end.
    enum class RunEnd { Completed, Stopped, Failed };
    void convertNextFile();
    void fileConverted(StripEnd end, const QString &error, const QString &folderName, const QString &output);
    void endRun(RunEnd end);
    void reportError(const QString &message);
    void clearRefusal();
    // Closes the window on a plain Escape when no run is going.
    bool closeOnEscape(QEvent *event);

    // The main window: the parent, watched for its closing.
    QWidget *m_mainForm;
    // What a run does with each file, through the main window.
    BatchTarget *m_target;
    BatchFormSeams m_seams;
    QLabel *m_statusPanel = nullptr;
    // The run going on: the files listed when START was pressed and how far
    // it has come.
    struct Run;
    std::unique_ptr<Run> m_run;
    bool m_running = false;
    bool m_stopRequested = false;
    // The window was closed while the run went: its end is told in the main
    // window's status bar.
    bool m_closedDuringRun = false;
};

} // namespace peelmark
