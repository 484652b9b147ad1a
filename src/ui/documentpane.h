#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QsciScintilla;

namespace peelmark {

class Document;

// Puts a document's text into an editor pane without holding it twice: the
// pane makes room once for the counted size, then takes the text as UTF-8
// piece by piece. The pane shows no break after the last line.
void FillPaneFromDocument(QsciScintilla *pane, const Document &document);
// The same for a pane's text already encoded: one move.
void FillPaneFromUtf8(QsciScintilla *pane, const QByteArray &utf8);

// What a pane shows instead of a document above the display limit.
QString LargeDocumentNotice();

// Shows the notice in a disabled pane, wrapped so that all of it is readable
// at any width (a disabled pane cannot be scrolled). `setText` puts the text
// in, the way the caller replaces a pane's content.
void ShowLargeDocumentNotice(QsciScintilla *pane, const std::function<void(const QString &)> &setText);

} // namespace peelmark
