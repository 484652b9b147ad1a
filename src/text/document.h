#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace peelmark {

// A document as a list of lines, as the main window keeps its loaded source
// and its last result.
//
// setText() splits at CR LF, lone CR and lone LF; a break at the very end adds
// no empty line. text() gives every line followed by CR LF (empty document:
// empty text).
class Document
{
public:
    void setText(QStringView text);
    QString text() const;

    // Length of text() without building it: every line plus its CR LF.
    qsizetype textLength() const;

    const QStringList &lines() const { return m_lines; }
    QStringList &lines() { return m_lines; }
    void setLines(QStringList lines) { m_lines = std::move(lines); }
    void clear() { m_lines.clear(); }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    QStringList m_lines;
};

// Splits a text into lines by the document rule above.
QStringList SplitLines(QStringView text);

// The editor pane's text rule: lines joined by CR LF, none after the last.
QString JoinPaneLines(const QStringList &lines);

} // namespace peelmark
