#pragma once

#include "ui/appform.h"
#include "ui/qsci.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace peelmark::test {

// What a main window under test starts from: its settings in `dataFolder`, no
// program arguments, and a browser method that starts no engine (it gives an
// empty text). Tests replace what they watch.
inline AppFormSeams TestWindowSeams(const QString &dataFolder)
{
    AppFormSeams seams;
    seams.dataFolder = dataFolder;
    seams.arguments = QStringList();
    StripConversions conversions = DefaultStripConversions();
    conversions.browser = [](const QString &) { return QString(); };
    seams.conversions = conversions;
    return seams;
}

// A document of the given lines.
inline Document DocumentOfLines(const QStringList &lines)
{
    Document document;
    document.setLines(lines);
    return document;
}

// Waits, running the event loop, until the window's Strip command (and any
// that waited for it) has ended; false when it still runs after `timeoutMs`.
inline bool StripEnded(const TAppForm &form, int timeoutMs = 20000)
{
    return QTest::qWaitFor([&] { return !form.isConverting(); }, timeoutMs);
}

// The main window's controls, found by their object names (their form
// names) as a user's tools would find them: `parts(form).ButtonStrip`.
struct AppFormParts {
    explicit AppFormParts(const TAppForm &window) : form(window) {}

    template <typename T>
    T *part(const char *name) const
    {
        T *found = form.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("The main window has no %s named %s", T::staticMetaObject.className(), name);
        return found;
    }

    const TAppForm &form;
    QWidget *Panel2 = part<QWidget>("Panel2");
    QToolButton *ButtonLoad = part<QToolButton>("ButtonLoad");
    QMenu *PopupMenu3 = part<QMenu>("PopupMenu3");
    QAction *BatchProcessing2 = part<QAction>("BatchProcessing2");
    QToolButton *ButtonSave = part<QToolButton>("ButtonSave");
    QWidget *Panel1 = part<QWidget>("Panel1");
    QPushButton *ButtonStrip = part<QPushButton>("ButtonStrip");
    QLabel *Label1 = part<QLabel>("Label1");
    QWidget *Panel3 = part<QWidget>("Panel3");
    QSplitter *Splitter1 = part<QSplitter>("Splitter1");
    QsciScintilla *SynEdit1 = part<QsciScintilla>("SynEdit1");
    QsciScintilla *SynEdit2 = part<QsciScintilla>("SynEdit2");
    QAction *New1 = part<QAction>("New1");
    QAction *LoadFile1 = part<QAction>("LoadFile1");
    QAction *SaveFile1 = part<QAction>("SaveFile1");
    QAction *BatchProcessing1 = part<QAction>("BatchProcessing1");
    QAction *Exit1 = part<QAction>("Exit1");
    QAction *AutoStrip1 = part<QAction>("AutoStrip1");
    QAction *IgnoreWhitespaces1 = part<QAction>("IgnoreWhitespaces1");
    QMenu *StripMethod1 = part<QMenu>("StripMethod1");
    QActionGroup *StripMethodGroup = part<QActionGroup>("StripMethodGroup");
    QAction *InternetExplorer1 = part<QAction>("InternetExplorer1");
    QAction *Regex1 = part<QAction>("Regex1");
    QAction *StringBuilder1 = part<QAction>("StringBuilder1");
    QAction *HTMLMinify1 = part<QAction>("HTMLMinify1");
    QAction *ResettoDefaults1 = part<QAction>("ResettoDefaults1");
    QAction *Help2 = part<QAction>("Help2");
    QAction *UpdateNotifications1 = part<QAction>("UpdateNotifications1");
    QAction *SendFeedback1 = part<QAction>("SendFeedback1");
    QAction *About1 = part<QAction>("About1");
    QMenu *PopupMenu1 = part<QMenu>("PopupMenu1");
    QAction *Undo1 = part<QAction>("Undo1");
    QAction *Cut1 = part<QAction>("Cut1");
    QAction *Copy1 = part<QAction>("Copy1");
    QAction *Paste1 = part<QAction>("Paste1");
    QAction *Delete1 = part<QAction>("Delete1");
    QAction *SelectAll1 = part<QAction>("SelectAll1");
    QMenu *PopupMenu2 = part<QMenu>("PopupMenu2");
    QAction *MenuItem1 = part<QAction>("MenuItem1");
    QAction *MenuItem3 = part<QAction>("MenuItem3");
    QAction *MenuItem4 = part<QAction>("MenuItem4");
    QAction *MenuItem5 = part<QAction>("MenuItem5");
    QAction *MenuItem6 = part<QAction>("MenuItem6");
    QAction *MenuItem8 = part<QAction>("MenuItem8");
    QTimer *TimerParam = part<QTimer>("TimerParam");
    QTimer *TimerChecker = part<QTimer>("TimerChecker");
};

inline AppFormParts parts(const TAppForm &form)
{
    return AppFormParts(form);
}
inline AppFormParts parts(const TAppForm *form)
{
    return AppFormParts(*form);
}
inline AppFormParts parts(const std::unique_ptr<TAppForm> &form)
{
    return AppFormParts(*form);
}

} // namespace peelmark::test
