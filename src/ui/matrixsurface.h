#pragma once

#include "ui/matrixanimation.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <functional>
#include <vector>

namespace peelmark {

// The falling characters' drawing surface: an image of the window's size into
// which the cells are drawn, and the changed cells, merged into runs per
// column, handed on for repaint. The window only copies the image in its
// paint event.
class MatrixSurface : public MatrixCanvas
{
public:
    using Repaint = std::function<void(const QRect &)>;

    // `font` draws the characters; its height should be the cell height.
    MatrixSurface(const QFont &font, Repaint repaint);

    // An image of `size` pixels for a screen of `scale` device pixels per
    // pixel; the old image stays when both are unchanged.
    void resize(QSize size, qreal scale);
    const QImage &image() const { return m_image; }

    void clear() override;
    void eraseCell(int column, int row) override;
    void drawCell(int column, int row, QChar character, MatrixColor color) override;

    // Ends a step: asks for the repaint of every cell changed since the last flush.
    void flush();

private:
    size_t index(int column, int row) const { return size_t(row) * size_t(m_columns) + size_t(column); }
    bool markDirty(int column, int row);
    QPainter &painter();
    const QImage &glyph(QChar character, MatrixColor color);

    Repaint m_repaint;
    QImage m_image;
    QFont m_font;
    QString m_text;
    QPainter m_painter;
    QHash<quint64, QImage> m_glyphs;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<bool> m_dirty;
};

} // namespace peelmark
