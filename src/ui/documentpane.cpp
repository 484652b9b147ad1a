/*
 * Fills a Scintilla pane with a text, or shows a notice in place of one too large. Both fills
 * clear the pane, reserve the whole size, then append, so the buffer need not grow step by step.
 */
#include "ui/documentpane.h"

#include "text/document.h"
#include "text/utf8pieces.h"
#include "ui/qsci.h"

namespace peelmark {

void FillPaneFromDocument(QsciScintilla *pane, const Document &document)
{
    // A document that isn't empty ends in CR LF: `one` and its break, 5 characters, give the pane
    // 3.
    const QStringView text = QStringView(document.text()).chopped(document.isEmpty() ? 0 : 2);
    const qsizetype size = Utf8Length(text);
    pane->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    pane->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(size + 1));
    EncodeUtf8InPieces(text, [pane](const char *piece, qsizetype length) {
        pane->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(length), piece);
    });
}

void FillPaneFromUtf8(QsciScintilla *pane, const QByteArray &utf8)
{
    pane->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    pane->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, static_cast<unsigned long>(utf8.size() + 1));
    // The length is passed, so a zero byte inside does not end the text.
    pane->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
}

QString LargeDocumentNotice()
{
    return QStringLiteral("The file is not displayed because it is very large.");
}

void ShowLargeDocumentNotice(QsciScintilla *pane, const std::function<void(const QString &)> &setText)
{
    setText(LargeDocumentNotice());
    pane->setWrapMode(QsciScintilla::WrapWord);
    pane->setEnabled(false);
}

} // namespace peelmark
