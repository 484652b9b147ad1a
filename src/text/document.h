#pragma once

#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace peelmark {

// A document as the main window keeps its loaded source and its last result:
// lines, held as one text with CR LF after every line (an empty document has
// no text). One block instead of a string per line keeps a large document at
// twice its characters in memory and makes it cheap to hand to a conversion.
//
// setText() splits at CR LF, lone CR and lone LF; a break at the very end adds
// no empty line.
class Document
{
public:
    // Takes the text over; it is copied only when a line break must change.
    void setText(QString text);
    void setText(QStringView text) { setText(text.toString()); }

    // Every line followed by CR LF.
    const QString &text() const { return m_text; }
    qsizetype textLength() const { return m_text.size(); }

    QStringList lines() const;
    void setLines(const QStringList &lines);

    void clear() { m_text.clear(); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Calls `use` with the text an editor pane shows for the document (the
    // lines joined by CR LF, none after the last) and returns its result. The
    // text is lent, not copied; the document must not be used meanwhile.
    template <typename F>
    decltype(auto) withPaneText(F &&use)
    {
        if (m_text.isEmpty())
            return std::forward<F>(use)(std::as_const(m_text));
        QString pane = std::move(m_text);
        pane.chop(2); // in place: the text is not shared with anyone
        const auto giveBack = qScopeGuard([&] {
            pane.append(QStringView(u"\r\n"));
            m_text = std::move(pane);
        });
        return std::forward<F>(use)(std::as_const(pane));
    }

private:
    QString m_text;
};

// Splits a text into lines by the document rule above.
QStringList SplitLines(QStringView text);

} // namespace peelmark
