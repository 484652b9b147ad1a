#include "ui/linkhighlighter.h"

#include "ui/qsci.h"

#include <QMouseEvent>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace peelmark {

namespace {

// Indicator number that marks web addresses.
constexpr int kLinkIndicator = 8;
// Longest stretch of the pane scanned for addresses at once: the visible
// lines, but never more than this many bytes (one huge line).
constexpr int kLinkScanLimit = 256 * 1024;
constexpr QColor kLinkColor{0x1a, 0x5f, 0xb4};

// Web addresses as a browser would take them. Positions index the pane's
// UTF-8 bytes read as Latin-1, so only ASCII characters may belong to a match.
const QRegularExpression &LinkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:(?:https?|ftp)://|www\\.|mailto:)[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'*+,;=%()]*"
                       "[A-Za-z0-9\\-_~/#@$&*+=%]"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The pane's bytes from `from` to `to`, without the terminating NUL that
// QsciScintilla::bytes() leaves in its result.
QByteArray PaneBytes(QsciScintilla *pane, long from, long to)
{
    QByteArray bytes = pane->bytes(int(from), int(to));
    bytes.truncate(to - from);
    return bytes;
}

} // namespace

LinkHighlighter::LinkHighlighter(QsciScintilla *pane, std::function<void(const QUrl &)> open)
    : QObject(pane)
    , m_pane(pane)
    , m_viewport(pane->viewport())
    , m_open(std::move(open))
{
    pane->indicatorDefine(QsciScintilla::TextColorIndicator, kLinkIndicator);
    pane->setIndicatorForegroundColor(kLinkColor, kLinkIndicator);
    pane->setIndicatorHoverStyle(QsciScintilla::TextColorIndicator, kLinkIndicator);
    pane->setIndicatorHoverForegroundColor(kLinkColor, kLinkIndicator);
    m_viewport->installEventFilter(this);
    connect(pane, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (QsciScintillaBase::SC_UPDATE_V_SCROLL | QsciScintillaBase::SC_UPDATE_CONTENT))
            highlightVisible();
    });
}

void LinkHighlighter::highlightVisible()
{
    QsciScintilla *pane = m_pane;
    const long length = pane->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const long firstLine =
        pane->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                            pane->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const long lastLine = firstLine + pane->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) + 1;
    const long from = pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, firstLine);
    long to = pane->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION,
                                  std::min<long>(lastLine, pane->lines() - 1));
    to = std::clamp<long>(to, from, std::min<long>(length, from + kLinkScanLimit));

    pane->SendScintilla(QsciScintillaBase::SCI_SETINDICATORCURRENT, kLinkIndicator);
    pane->SendScintilla(QsciScintillaBase::SCI_INDICATORCLEARRANGE, from, to - from);
    if (to <= from)
        return;
    // Latin-1 keeps one character per byte, so match positions are byte positions.
    const QString range = QString::fromLatin1(PaneBytes(pane, from, to));
    QRegularExpressionMatchIterator it = LinkPattern().globalMatch(range);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        pane->SendScintilla(QsciScintillaBase::SCI_INDICATORFILLRANGE, from + match.capturedStart(),
                            match.capturedLength());
    }
}

bool LinkHighlighter::openAt(int position)
{
    QsciScintilla *pane = m_pane;
    if (position < 0 || !pane->SendScintilla(QsciScintillaBase::SCI_INDICATORVALUEAT, kLinkIndicator, position))
        return false;
    const long start = pane->SendScintilla(QsciScintillaBase::SCI_INDICATORSTART, kLinkIndicator, position);
    const long end = pane->SendScintilla(QsciScintillaBase::SCI_INDICATOREND, kLinkIndicator, position);
    const QString address = QString::fromUtf8(PaneBytes(pane, start, end));
    QUrl url(address, QUrl::TolerantMode);
    if (url.scheme().isEmpty() || address.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        url = QUrl(QStringLiteral("http://") + address, QUrl::TolerantMode);
    m_open(url);
    return true;
}

bool LinkHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_viewport
        && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const bool ctrl = mouse->modifiers().testFlag(Qt::ControlModifier);
        if (ctrl != m_hot) {
            // The pane shows the hand for indicators whose hover look
            // differs from their normal look.
            m_hot = ctrl;
            m_pane->setIndicatorHoverStyle(ctrl ? QsciScintilla::PlainIndicator : QsciScintilla::TextColorIndicator,
                                           kLinkIndicator);
        }
        if (ctrl && event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            const QPoint pos = mouse->position().toPoint();
            openAt(int(m_pane->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, pos.x(), pos.y())));
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace peelmark
