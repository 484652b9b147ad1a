#pragma once

#include "ui/qsci.h"

namespace peelmark {

// The editor of the main window's panes and of the batch file list. The
// documents keep CR LF line ends (what the conversions and the saved files
// expect), but text leaving the pane for the clipboard or a drag uses the
// platform's line ends, so that a paste into a terminal shows no stray CRs;
// text coming in takes the document's line ends. Ctrl+Tab and Ctrl+Shift+Tab
// move the focus out of the pane, as in Qt's own text editors, since Tab
// itself indents.
class PaneEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit PaneEditor(QWidget *parent = nullptr);

protected:
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// `text` (UTF-8) with CR LF and lone CRs turned into `lineEnd`.
QByteArray WithLineEnds(const QByteArray &text, const QByteArray &lineEnd);

} // namespace peelmark
