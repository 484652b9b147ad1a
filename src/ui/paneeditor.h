#pragma once

#include <array>
#include <functional>

#include "ui/qsci.h"

class QAction;
class QMenu;

namespace peelmark {

// The editor of the main window's panes; the batch file list shares only
// its set-up and context menu (below). The documents keep CR LF line ends
// (what the conversions and the saved files expect), but text leaving the
// pane for the clipboard or a drag uses the platform's line ends, so that a
// paste into a terminal shows no stray CRs; text coming in takes the
// document's line ends. Ctrl+Tab and Ctrl+Shift+Tab move the focus out of
// the pane, as in Qt's own text editors, since Tab itself indents.
class PaneEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit PaneEditor(QWidget *parent = nullptr);

    void paste() override;

protected:
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The settings every editor of the program shares: UTF-8 and CR LF line ends,
// no edge or folding, Tab indents, Alt+drag selects a rectangle, the
// horizontal range follows the text, the editors' font, and a line-number
// margin that keeps fitting the line count.
void ConfigureEditor(QsciScintilla *editor);

// The object names of an editor's context menu, of its six actions (Undo,
// Cut, Copy, Paste, Delete, Select All) and of its two separators.
struct EditMenuNames {
    const char *menu;
    const char *actions[6];
    const char *separators[2];
};

// Builds that context menu for `editor`, owned by `owner`, and shows it on a
// right click; each action is stored where `targets` points, in menu order.
QMenu *CreateEditMenu(QsciScintilla *editor, QWidget *owner, const EditMenuNames &names,
                      const std::array<QAction **, 6> &targets);

// While it lives, an editor's modification notices are held back, unless
// assistive technology listens: the editor reports every insertion with its
// text, which the widget converts to a QString for assistive technology even
// when none listens, a second copy of the text at twice its size. When it
// ends, the editor's textChanged (and linesChanged, when the count changed)
// follow once.
class QuietModification
{
public:
    explicit QuietModification(QsciScintilla *pane);
    ~QuietModification();
    QuietModification(const QuietModification &) = delete;
    QuietModification &operator=(const QuietModification &) = delete;

private:
    QsciScintilla *m_pane;
    bool m_quiet;
    long m_lineCount;
    long m_eventMask;
};

// Replaces an editor's content through `fill` without an undo step (the
// history is emptied), unwrapped, with no markers and a fresh horizontal
// range. Unless assistive technology listens, the insertion itself goes
// unreported and the editor's textChanged (and linesChanged, when the count
// changed) follow once the text is in.
void ReplacePaneQuietly(QsciScintilla *pane, const std::function<void()> &fill);

// An editor's whole text, as QsciScintilla::text() gives it, decoded straight
// from the editor's own bytes: text() copies them all out first, which on a
// large document costs as much again for every read.
QString PaneText(QsciScintilla *pane);
// The same as UTF-8: a copy of the editor's own bytes, read around its gap
// so that the editor moves none of its text. `buffer` is reused when no one
// else holds it, so that a large pane read at every key does not take fresh
// memory each time; the result shares it.
QByteArray PaneBytes(QsciScintilla *pane, QByteArray &buffer);

// `text` (UTF-8) with CR LF and lone CRs turned into `lineEnd`.
QByteArray WithLineEnds(const QByteArray &text, const QByteArray &lineEnd);

} // namespace peelmark
