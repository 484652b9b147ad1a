#include "ui/paneeditor.h"

#include <QKeyEvent>
#include <QMimeData>

namespace peelmark {

namespace {

QByteArray platformLineEnd()
{
#if defined(Q_OS_WIN)
    return QByteArrayLiteral("\r\n");
#else
    return QByteArrayLiteral("\n");
#endif
}

} // namespace

QByteArray WithLineEnds(const QByteArray &text, const QByteArray &lineEnd)
{
    QByteArray result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\r') {
            if (i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            result += lineEnd;
        } else if (c == '\n') {
            result += lineEnd;
        } else {
            result += c;
        }
    }
    return result;
}

PaneEditor::PaneEditor(QWidget *parent) : QsciScintilla(parent) {}

QMimeData *PaneEditor::toMimeData(const QByteArray &text, bool rectangular) const
{
    return QsciScintilla::toMimeData(WithLineEnds(text, platformLineEnd()), rectangular);
}

QByteArray PaneEditor::fromMimeData(const QMimeData *source, bool &rectangular) const
{
    // A drag within the pane comes back through here too: it must not leave
    // the moved lines with other ends than the rest of the document.
    const QByteArray text = QsciScintilla::fromMimeData(source, rectangular);
    return WithLineEnds(text, eolMode() == EolWindows ? QByteArrayLiteral("\r\n")
                              : eolMode() == EolMac   ? QByteArrayLiteral("\r")
                                                      : QByteArrayLiteral("\n"));
}

bool PaneEditor::event(QEvent *event)
{
    // The editor claims Ctrl+Return as text; it belongs to the window, whose
    // Strip command it runs.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            event->ignore();
            return false;
        }
    }
    return QsciScintilla::event(event);
}

void PaneEditor::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (ctrl && (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab)) {
        const bool backwards = event->key() == Qt::Key_Backtab || event->modifiers().testFlag(Qt::ShiftModifier);
        // The editor's own focusNextPrevChild() refuses so that Tab can be
        // typed; the widget's moves the focus.
        QAbstractScrollArea::focusNextPrevChild(!backwards);
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

} // namespace peelmark
