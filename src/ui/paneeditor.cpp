#include "ui/paneeditor.h"

#include "text/linescan.h"
#include "ui/fonts.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <utility>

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

void ConfigureEditor(QsciScintilla *editor)
{
    editor->setUtf8(true);
    editor->setEolMode(QsciScintilla::EolWindows);
    editor->setEdgeMode(QsciScintilla::EdgeNone);
    editor->setFolding(QsciScintilla::NoFoldStyle);
    editor->setWrapMode(QsciScintilla::WrapNone);
    editor->setAutoIndent(true);
    editor->setTabIndents(true);
    editor->setBackspaceUnindents(true);
    // Alt + drag selects a rectangle; selected text can be dragged elsewhere.
    editor->SendScintilla(QsciScintillaBase::SCI_SETMOUSESELECTIONRECTANGULARSWITCH, 1);
    editor->SendScintilla(QsciScintillaBase::SCI_SETMULTIPLESELECTION, 0);
    // No wider than the longest line shown.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
    editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);

    editor->setFont(PaneFont(10));
    editor->setMarginsFont(PaneFont(8));
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(1, 0);
    editor->setMarginWidth(2, 0);
    // Automatic width, room for three digits at least.
    auto fitMargin = [editor] {
        const int digits = std::max(3, int(QString::number(std::max(1, editor->lines())).size()));
        editor->setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
    };
    fitMargin();
    QObject::connect(editor, &QsciScintilla::linesChanged, editor, fitMargin);
}

QMenu *CreateEditMenu(QsciScintilla *editor, QWidget *owner, const EditMenuNames &names,
                      const std::array<QAction **, 6> &targets)
{
    static const char *const captions[6] = {"&Undo", "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"};
    auto *menu = new QMenu(owner);
    menu->setObjectName(QLatin1String(names.menu));
    QAction *actions[6];
    for (int i = 0; i < 6; ++i) {
        actions[i] = *targets[i] = menu->addAction(QLatin1String(captions[i]));
        actions[i]->setObjectName(QLatin1String(names.actions[i]));
        if (i == 0 || i == 4)
            menu->addSeparator()->setObjectName(QLatin1String(names.separators[i == 0 ? 0 : 1]));
    }
    QObject::connect(actions[0], &QAction::triggered, editor, [editor] { editor->undo(); });
    QObject::connect(actions[1], &QAction::triggered, editor, [editor] { editor->cut(); });
    QObject::connect(actions[2], &QAction::triggered, editor, [editor] { editor->copy(); });
    QObject::connect(actions[3], &QAction::triggered, editor, [editor] { editor->paste(); });
    QObject::connect(actions[4], &QAction::triggered, editor, [editor] { editor->removeSelectedText(); });
    QObject::connect(actions[5], &QAction::triggered, editor, [editor] { editor->selectAll(true); });
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(editor, &QWidget::customContextMenuRequested, menu,
                     [editor, menu](const QPoint &pos) { menu->exec(editor->viewport()->mapToGlobal(pos)); });
    return menu;
}

QString PaneText(QsciScintilla *pane)
{
    // The editors hold UTF-8 (ConfigureEditor), which is how text() decodes.
    const auto length = qsizetype(pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (length == 0)
        return QString();
    const auto *bytes = reinterpret_cast<const char *>(pane->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return pane->isUtf8() ? QString::fromUtf8(bytes, length) : QString::fromLatin1(bytes, length);
}

QByteArray PaneBytes(QsciScintilla *pane, QByteArray &buffer)
{
    if (!pane->isUtf8())
        return PaneText(pane).toUtf8();
    const auto length = qsizetype(pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (length == 0)
        return QByteArray();
    if (!buffer.isDetached())
        buffer = QByteArray();
    buffer.resize(length);
    // The text lies in two runs, before and after the gap where the last
    // edit was; asking for one pointer to all of it would close the gap by
    // moving everything behind it.
    const auto gap = qsizetype(pane->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION));
    char *out = buffer.data();
    for (const auto &[from, size] : {std::pair{qsizetype(0), gap}, std::pair{gap, length - gap}}) {
        if (size <= 0)
            continue;
        const auto *run = reinterpret_cast<const char *>(pane->SendScintilla(
            QsciScintillaBase::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), static_cast<long>(size)));
        std::memcpy(out + from, run, size_t(size));
    }
    return buffer;
}

QByteArray WithLineEnds(const QByteArray &text, const QByteArray &lineEnd)
{
    const char *const end = text.constData() + text.size();
    // Measured first; a text that has the wanted ends already comes back
    // shared.
    qsizetype size = 0;
    bool changes = false;
    detail::ForEachLine(text.constData(), end, [&](const char *first, const char *last) {
        size += last - first;
        if (last < end) {
            size += lineEnd.size();
            const qsizetype breakLength = *last == '\r' && last + 1 < end && last[1] == '\n' ? 2 : 1;
            changes = changes || QByteArrayView(last, breakLength) != QByteArrayView(lineEnd);
        }
    });
    if (!changes)
        return text;

    QByteArray result(size, Qt::Uninitialized);
    char *out = result.data();
    detail::ForEachLine(text.constData(), end, [&](const char *first, const char *last) {
        out = std::copy(first, last, out);
        if (last < end)
            out = std::copy(lineEnd.cbegin(), lineEnd.cend(), out);
    });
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

void PaneEditor::paste()
{
    // The editor's own paste copies the text twice more on its way in
    // (converting line ends the text already has, then into a selection
    // buffer) and reports the insertion with all its text, which the widget
    // turns into a QString for assistive technology even when none listens.
    // A plain paste goes straight in; a rectangle keeps the editor's way.
    const QMimeData *source = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (isReadOnly() || !source || !canInsertFromMimeData(source))
        return;
    bool rectangular = false;
    const QByteArray text = fromMimeData(source, rectangular);
    if (rectangular || SendScintilla(SCI_SELECTIONISRECTANGLE)) {
        QsciScintilla::paste();
        return;
    }
    {
        const QuietModification quiet(this);
        beginUndoAction();
        removeSelectedText();
        SendScintilla(SCI_ADDTEXT, static_cast<unsigned long>(text.size()), text.constData());
        endUndoAction();
    }
    SendScintilla(SCI_SCROLLCARET);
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
    // The editor binds Ctrl+V and Shift+Insert to its own paste, not to paste().
    if (event->matches(QKeySequence::Paste)) {
        paste();
        event->accept();
        return;
    }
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

QuietModification::QuietModification(QsciScintilla *pane)
    : m_pane(pane), m_quiet(!QAccessible::isActive()), m_lineCount(pane->lines()),
      m_eventMask(pane->SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK))
{
    if (m_quiet)
        m_pane->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
}

QuietModification::~QuietModification()
{
    if (!m_quiet)
        return;
    m_pane->SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, m_eventMask);
    Q_EMIT m_pane->textChanged();
    if (m_pane->lines() != m_lineCount)
        Q_EMIT m_pane->linesChanged();
}

void ReplacePaneQuietly(QsciScintilla *pane, const std::function<void()> &fill)
{
    // Nothing of this may be undone: without undo collection the pane keeps no
    // copy of the old and the new text, and the history is emptied.
    pane->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0UL);
    pane->setWrapMode(QsciScintilla::WrapNone);
    {
        const auto restore = qScopeGuard(
            [pane] { pane->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1UL); });
        const QuietModification quiet(pane);
        fill();
        pane->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
        pane->SendScintilla(QsciScintillaBase::SCI_MARKERDELETEALL, -1);
    }
    // The pane widens its horizontal range to the longest line it has shown
    // and never narrows it: start again from nothing for new text.
    pane->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
}

} // namespace peelmark
