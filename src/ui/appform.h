#pragma once

#include "online/checkseams.h"
#include "strip/stripcommand.h"
#include "text/document.h"
#include "text/textfile.h"
#include "ui/batchtarget.h"

#include <QByteArray>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QFileDialog;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QTimer;
class QToolButton;
class QUrl;
class QsciScintilla;

namespace peelmark {

class TFormBatch;

class ConversionJob;
struct ConversionResult;
class LinkHighlighter;
class SettingsFlush;
class SettingsStore;
class TChecker;
class TNewVer;
class UpdateNotifier;

// Everything the main window reaches outside the process, replaceable so that
// tests can run the window without a browser, a dialog or a second process.
// An empty member means the real thing.
struct AppFormSeams {
    // Folder of settings.ini; empty: the data folder that start-up decided.
    QString dataFolder;
    // The strip conversions; unset: the real ones, browser method included.
    std::optional<StripConversions> conversions;
    // The program's arguments without the program path; unset: the real ones.
    std::optional<QStringList> arguments;
    // Opens a web address in the user's browser; throws when nothing can
    // open it (the real one: QDesktopServices::openUrl returned false).
    std::function<void(const QUrl &)> openUrl;
    // Asks the Reset to Defaults question; returns the modal result (6 = Yes).
    std::function<int(const QString &message, const QString &caption, const QStringList &buttonCaptions)> confirm;
    // Starts a new copy of the program.
    std::function<void()> relaunch;
    // Ends the program.
    std::function<void()> quit;
    // Runs OpenDialog1 / SaveDialog1, set up by the caller; returns the chosen
    // file name, empty when cancelled.
    std::function<QString(QFileDialog &dialog)> runFileDialog;
    // Nobody can answer a dialog (set by the program when it has no display):
    // the command line then reports on stderr and always ends the program.
    bool headless = false;
    // Ends the program with an exit status after a command-line run.
    std::function<void(int exitCode)> exitProgram;
    // Shows an error that ended a command the user gave; unset: the
    // application's error message (a message box, or stderr without a display).
    std::function<void(const QString &message)> showError;
    // Clock, date format, store and service host of the update check.
    CheckSeams updateCheck;
};

// The main window: source pane, result pane, the Strip command and the menus.
// Its controls are its own; the batch window reaches it through BatchTarget.
class TAppForm : public QMainWindow, public BatchTarget
{
    Q_OBJECT

public:
    explicit TAppForm(AppFormSeams seams = {}, QWidget *parent = nullptr);
    ~TAppForm() override;

    // Largest document text (CR LF after every line) that a pane shows.
    static constexpr qsizetype DisplayLimit = DocumentDisplayLimit;
    static QString largeDocumentNotice();

    // The loaded document and the last result.
    const Document &sourceDocument() const { return m_sourceDocument; }
    const Document &resultDocument() const { return m_resultDocument; }
    // Replace the loaded document (the result) and show it, as a load (the
    // end of a Strip command) does.
    void setSourceDocument(Document document);
    void setResultDocument(Document document);

    // The first (only) panel of the status bar.
    void setStatusText(const QString &text);
    QString statusText() const;

    // The Strip command: starts converting the source pane (or the loaded
    // document it stands for) with the checked method, as a job off this
    // window's thread; when it finishes, the result document, the result pane, the
    // word count and the time taken show it. Every conversion starts here:
    // the button, Auto Strip, start-up, the command line and batch
    // processing. `done` hears how it ended; unset, a failure is reported in
    // a message box. Only one runs at a time: a second waits for the first.
    void startStrip(StripDone done = {});
    // Whether a Strip command runs; stopConversion() ends it at once, and
    // the panes and the result document keep what they had.
    bool isConverting() const override;
    void stopConversion() override;

    // The method whose radio item is checked.
    StripMethod checkedStripMethod() const;

    // Replaces a pane's whole content and clears its undo history without
    // counting as an edit, so Auto Strip does not react.
    void replacePaneText(QsciScintilla *pane, const QString &text);
    // The same for a document (its lines joined by CR LF, none after the
    // last), encoded straight into the pane's UTF-8 without an intermediate
    // QString and without an undo copy, which matters for documents of 100 MB.
    void replacePaneDocument(QsciScintilla *pane, const Document &document);

    SettingsStore *settingsStore() const { return m_settings.get(); }
    // The update check, from the window's creation on; updateCheckTimer starts it.
    TChecker *updateChecker() const;
    // The update popup, made at most once per run; null until then.
    TNewVer *newVersionPopup() const;

    // Shows m_sourceDocument / m_resultDocument in the source / result pane under
    // the display limit, or the notice and a disabled pane above it.
    void showSourceDocument();
    void showResultDocument();

    // The program's arguments, program path excluded.
    QStringList programArguments() const;

    // The batch window whose run is going on, if any.
    TFormBatch *runningBatch() const override;

    // A batch run's steps: this window's Load (regular files only, so a FIFO
    // in its list is an error instead of a wait), Strip and result, and its
    // status bar.
    void loadBatchFile(const QString &fileName) override;
    void startBatchStrip(StripDone done) override;
    const Document &batchResult() const override;
    void showBatchStatus(const QString &text) override;

    // File loading and saving (appform_files.cpp).
    void loadFile(const QString &fileName, InputKinds kinds = InputKinds::Any);
    void saveResult(const QString &fileName);
    // Loads dropped files in order; the first failure stops the rest.
    void loadDroppedFiles(const QStringList &fileNames);

    // Exit status a command-line run asked for, if any; the program returns it
    // when the run ended before its event loop started.
    static std::optional<int> requestedExitCode();

public Q_SLOTS:
    // The Strip button: starts the Strip command; while one runs, it stops
    // a rendering, or has the latest text converted once more afterwards.
    void stripClicked();
    void loadClicked();
    void saveClicked();
    void commandLineTimerFired();

    void newDocument();
    void quitProgram();
    void openBatchWindow();
    void openOnlineHelp();
    void openFeedbackWindow();
    void openAboutBox();
    void resetToDefaults();

    // Saves the method of the Strip Method item the user chose.
    void stripMethodChosen(QAction *item);
    void autoStripToggled();
    void ignoreWhitespacesToggled();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The controls; their object names are their form names, by which the
    // tests find them.
    // Top bar
    QWidget *topBar = nullptr;
    QToolButton *loadButton = nullptr;
    QMenu *loadButtonMenu = nullptr;
    QAction *loadButtonBatchAction = nullptr;
    QToolButton *saveButton = nullptr;
    // Bottom bar
    QWidget *bottomBar = nullptr;
    QPushButton *stripButton = nullptr;
    QLabel *wordCountLabel = nullptr;
    // Middle
    QWidget *paneArea = nullptr;
    QSplitter *paneSplitter = nullptr;
    QsciScintilla *sourcePane = nullptr;
    QsciScintilla *resultPane = nullptr;
    // Main menu
    QAction *newAction = nullptr;
    QAction *loadAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *batchAction = nullptr;
    QAction *exitAction = nullptr;
    QAction *autoStripAction = nullptr;
    QAction *ignoreWhitespacesAction = nullptr;
    QMenu *stripMethodMenu = nullptr;
    QActionGroup *stripMethodGroup = nullptr;
    QAction *browserMethodAction = nullptr;
    QAction *regexMethodAction = nullptr;
    QAction *stringBuilderMethodAction = nullptr;
    QAction *minifyMethodAction = nullptr;
    QAction *resetToDefaultsAction = nullptr;
    QAction *onlineHelpAction = nullptr;
    QAction *updateNotificationsAction = nullptr;
    QAction *sendFeedbackAction = nullptr;
    QAction *aboutAction = nullptr;
    // Context menus of the source pane (sourcePaneMenu) and the result pane (resultPaneMenu)
    QMenu *sourcePaneMenu = nullptr;
    QAction *sourceUndoAction = nullptr, *sourceCutAction = nullptr, *sourceCopyAction = nullptr, *sourcePasteAction = nullptr,
            *sourceDeleteAction = nullptr, *sourceSelectAllAction = nullptr;
    QMenu *resultPaneMenu = nullptr;
    QAction *resultUndoAction = nullptr, *resultCutAction = nullptr, *resultCopyAction = nullptr, *resultPasteAction = nullptr,
            *resultDeleteAction = nullptr, *resultSelectAllAction = nullptr;
    // One-shot command-line timer
    QTimer *commandLineTimer = nullptr;
    // Starts the update check once, a second after the window (owned by the
    // update notifier).
    QTimer *updateCheckTimer = nullptr;


    // The radio item of a method.
    QAction *stripMethodItem(StripMethod method) const;
    void startUp();
    void fitPanes();
    void createWidgets();
    void createActions();
    void createMenus();
    void configurePane(QsciScintilla *pane);
    void applySettings();
    void writeSetting(const QString &key, const QString &value);
    void sourcePaneChanged();
    // Opens a web page in the user's browser; a failure is reported with
    // reportError and shown in the status bar.
    void openWebAddress(const QUrl &url);
    void showLargeDocumentNotice(QsciScintilla *pane);
    // Replaces a pane's content through `fill` without counting as an edit,
    // without an undo step, unwrapped and with a fresh horizontal range.
    void replacePaneContent(QsciScintilla *pane, const std::function<void()> &fill);
    void runPendingAutoStrip();
    // The end of the running Strip command: shows how it went, tells its
    // caller, then runs what waited for it.
    void showStripResult(const ConversionResult &result);
    void endStrip(StripEnd end, const QString &error);
    // Runs `command` now, or once the running Strip command has ended: one
    // command waits (a later one takes its place), and unless `tellUser` is
    // false the status says so.
    void whenIdle(std::function<void()> command, bool tellUser = true);
    // Lets drags of files over the panes through to the window.
    bool filterPaneDrop(QObject *watched, QEvent *event);
    void endCommandLine(int exitCode);
    void runCommandLine();
    // The command line's conversion of one file, once no other runs.
    void convertCommandLineFile(const QString &input, const QString &output, const QStringList &arguments);
    // Whether a batch run goes on, said in the status bar: commands that
    // would change what the run works with wait until it has ended.
    bool refusedDuringBatchRun();
    void reportError(const QString &message);
    // Runs a command the user gave: an error it throws is reported here
    // (reportError) and goes no further.
    void runCommand(const std::function<void()> &command);
    // An error of start-up: on stderr without a display, else reportError.
    void reportStartupError(const QString &message);

    AppFormSeams m_seams;
    Document m_sourceDocument;
    Document m_resultDocument;
    // The running Strip command and who started it.
    QPointer<ConversionJob> m_job;
    StripDone m_jobDone;
    // A Strip command (the button, Auto Strip) waits for the running one: it
    // converts the latest text once that has ended.
    bool m_stripPending = false;
    // A command that waits for the running Strip command (New, Load, a drop,
    // the command line's conversion).
    std::function<void()> m_afterStrip;
    // The source pane's bytes as the last Strip command read them, kept so
    // that the next read (at every key, with Auto Strip) reuses the memory.
    QByteArray m_paneBytes;
    // Start-up's Strip command clears the status bar when it ends.
    bool m_clearStatusAfterStrip = false;
    std::unique_ptr<SettingsStore> m_settings;
    QLabel *m_statusPanel = nullptr;
    // Marks and opens the web addresses in the result pane.
    LinkHighlighter *m_links = nullptr;
    bool m_replacingInCode = false;
    // The source pane holds exactly m_sourceDocument's lines, unedited since the
    // load (or, without a display, stands for them without holding them).
    bool m_sourcePaneHoldsDocument = false;
    // The last file loaded (its name suggests the saved one's) and the folder
    // the file dialogs start in.
    QString m_loadedFileName;
    QString m_dialogFolder;
    QString dialogFolder() const;
    // An Auto Strip is queued for when the current edit has completed.
    bool m_autoStripPending = false;
    SettingsFlush *m_settingsFlush = nullptr;
    UpdateNotifier *m_updates = nullptr;
};

} // namespace peelmark
