#pragma once

#include <QObject>

#include <functional>

class QsciScintilla;
class QUrl;
class QWidget;

namespace peelmark {

// Marks the web addresses on the visible lines of a pane and opens the one
// under the mouse on Ctrl+click. An address looks "hot" (underlined, hand
// pointer) only while Ctrl is held. A child of the pane; it follows the
// pane's scrolling and content changes by itself.
class LinkHighlighter : public QObject
{
public:
    // `open` opens an address in the user's browser.
    LinkHighlighter(QsciScintilla *pane, std::function<void(const QUrl &)> open);

    // Marks the addresses on the lines now visible, clearing older marks there.
    void highlightVisible();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Opens the address at byte `position`; false when there is none.
    bool openAt(int position);

    QsciScintilla *m_pane;
    // Kept apart: the filter still hears the viewport while the pane is
    // being destroyed, when the pane can no longer be asked for it.
    QWidget *m_viewport;
    std::function<void(const QUrl &)> m_open;
    bool m_hot = false;
};

} // namespace peelmark
