#include "ui/icons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace peelmark {

namespace {

struct IconEntry {
    const char *name;
    const char *file;
};

// The program's picture names and the drawings that stand for them. One set
// drawn for this program, so that every action looks alike on any desktop
// and is sharp at any scale.
constexpr IconEntry kIcons[] = {
    {"folder32", "open"},
    {"floppy48", "save"},
    {"arrow", "strip"},
    {"multiple", "batch"},
    {"page_white", "new"},
    {"exit", "exit"},
    {"help", "help"},
    {"feedback", "feedback"},
    {"about", "about"},
    {"add", "add"},
    {"folder_add", "folder-add"},
    {"folder", "folder"},
};

// Draws an icon square at the right of a wider area, leaving a margin at its
// left. Painted from the SVG at every size, so it stays sharp.
class LeftMarginEngine : public QIconEngine
{
public:
    LeftMarginEngine(QIcon icon, int margin) : m_icon(std::move(icon)), m_margin(margin) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const int side = std::min(rect.height(), rect.width() - m_margin);
        m_icon.paint(painter, QRect(rect.right() + 1 - side, rect.top() + (rect.height() - side) / 2, side, side),
                     Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine *clone() const override { return new LeftMarginEngine(m_icon, m_margin); }

private:
    QIcon m_icon;
    int m_margin;
};

} // namespace

QIcon WithLeftMargin(const QIcon &icon, int margin)
{
    return QIcon(new LeftMarginEngine(icon, margin));
}

QIcon AppIcon(const QString &name)
{
    for (const IconEntry &entry : kIcons) {
        if (name == QLatin1String(entry.name))
            return QIcon(QStringLiteral(":/icons/") + QLatin1String(entry.file) + QStringLiteral(".svg"));
    }
    return {};
}

} // namespace peelmark
