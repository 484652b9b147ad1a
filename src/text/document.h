#pragma once

#include <QScopeGuard>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>

namespace peelmark {

// Largest document text (CR LF after every line) that a pane of the main
// window shows; the command line strips exactly what the window would.
constexpr qsizetype DocumentDisplayLimit = 104857600;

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

    void clear()
    {
        m_text.clear();
        ++m_generation;
    }
    bool isEmpty() const { return m_text.isEmpty(); }

    // Calls `use` with the text an editor pane shows for the document (the
    // lines joined by CR LF, none after the last) and returns its result. The
    // text is lent, not copied: the final break is taken off in place and put
    // back afterwards, unless the document got a new text meanwhile (an event
    // handled while `use` waits). Meanwhile text() is the pane's text too.
    template <typename F>
    decltype(auto) withPaneText(F &&use)
    {
        const bool chop = m_lent == 0 && !m_text.isEmpty();
        if (chop)
            m_text.chop(2);
        ++m_lent;
        const auto giveBack = qScopeGuard([this, chop, generation = m_generation] {
            --m_lent;
            if (chop && generation == m_generation)
                m_text.append(QStringView(u"\r\n"));
        });
        return std::forward<F>(use)(std::as_const(m_text));
    }

private:
    QString m_text;
    int m_lent = 0;            // calls of withPaneText under way
    quint64 m_generation = 0;  // counts the texts the document was given
};

// Splits a text into lines by the document rule above.
QStringList SplitLines(QStringView text);

} // namespace peelmark
