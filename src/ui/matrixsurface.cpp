/*
 * Keeps a grid of character cells as pixels in one image and reports which areas changed. Erasing
 * or drawing a cell marks it dirty and paints it through a painter that stays open across calls.
 * flush() closes that painter and hands each vertical run of dirty cells to the repaint callback,
 * so it must come before anything replaces the image. Until resize() has set the number of columns
 * and rows, the grid is empty and cell calls do nothing.
 */
#include "ui/matrixsurface.h"

#include <QtMath>

namespace peelmark {

namespace {

QRect CellRect(int column, int row)
{
    return QRect(column * MatrixAnimation::CharWidth, row * MatrixAnimation::CharHeight,
                 MatrixAnimation::CharWidth, MatrixAnimation::CharHeight);
}

} // namespace

MatrixSurface::MatrixSurface(const QFont &font, Repaint repaint)
    : m_repaint(std::move(repaint))
    , m_font(font)
    , m_text(1, QChar())
{
}

void MatrixSurface::resize(QSize size, qreal scale)
{
    const QSize pixels(qCeil(size.width() * scale), qCeil(size.height() * scale));
    if (m_image.size() == pixels && qFuzzyCompare(m_image.devicePixelRatio(), scale))
        return;
    // Cached glyphs hold pixels for the old scale and would no longer fill a cell exactly.
    if (!qFuzzyCompare(m_image.devicePixelRatio(), scale))
        m_glyphs.clear();
    // A new QImage has undefined pixels, so clear() has to follow before the image is shown.
    m_image = QImage(pixels, QImage::Format_RGB32);
    m_image.setDevicePixelRatio(scale);
    m_columns = qCeil(double(size.width()) / MatrixAnimation::CharWidth);
    m_rows = qCeil(double(size.height()) / MatrixAnimation::CharHeight);
    m_dirty.assign(size_t(m_columns) * size_t(m_rows), false);
}

void MatrixSurface::clear()
{
    m_image.fill(Qt::black);
    m_dirty.assign(m_dirty.size(), false);
    m_repaint(QRect(QPoint(0, 0), m_image.deviceIndependentSize().toSize()));
}

void MatrixSurface::eraseCell(int column, int row)
{
    if (markDirty(column, row))
        painter().fillRect(CellRect(column, row), Qt::black);
}

void MatrixSurface::drawCell(int column, int row, QChar character, MatrixColor color)
{
    if (markDirty(column, row))
        painter().drawImage(CellRect(column, row).topLeft(), glyph(character, color));
}

void MatrixSurface::flush()
{
    if (m_painter.isActive())
        m_painter.end();
    for (int column = 0; column < m_columns; ++column) {
        int row = 0;
        while (row < m_rows) {
            if (!m_dirty[index(column, row)]) {
                ++row;
                continue;
            }
            // Dirty rows 2, 3 and 4 of a column give one rectangle that starts at row 2 and is
            // three cells high.
            const int first = row;
            while (row < m_rows && m_dirty[index(column, row)])
                m_dirty[index(column, row++)] = false;
            m_repaint(QRect(column * MatrixAnimation::CharWidth, first * MatrixAnimation::CharHeight,
                            MatrixAnimation::CharWidth, (row - first) * MatrixAnimation::CharHeight));
        }
    }
}

// False for cells outside the image, which are clipped.
bool MatrixSurface::markDirty(int column, int row)
{
    if (column < 0 || row < 0 || column >= m_columns || row >= m_rows)
        return false;
    m_dirty[index(column, row)] = true;
    return true;
}

QPainter &MatrixSurface::painter()
{
    if (!m_painter.isActive()) {
        m_painter.begin(&m_image);
        m_painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    return m_painter;
}

// One character on a black cell in one colour, drawn once and then copied:
// laying out text for every cell of every step would cost more than the rest
// of the animation together.
const QImage &MatrixSurface::glyph(QChar character, MatrixColor color)
{
    // The character sits from bit 32 up and the colour below it, so 'A' (0x41) in pure green gives
    // 0x410000FF00.
    const quint64 key = quint64(character.unicode()) << 32 | quint64(color.red) << 16 | quint64(color.green) << 8
                        | quint64(color.blue);
    const auto found = m_glyphs.constFind(key);
    if (found != m_glyphs.constEnd())
        return *found;
    const qreal scale = m_image.devicePixelRatio();
    QImage image(qCeil(MatrixAnimation::CharWidth * scale), qCeil(MatrixAnimation::CharHeight * scale),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(m_font);
    painter.setPen(QColor(color.red, color.green, color.blue));
    m_text[0] = character;
    // Top-aligned like a text output at the cell's corner.
    painter.drawText(QPointF(0, QFontMetricsF(m_font).ascent()), m_text);
    painter.end();
    // The reference points into the hash and holds only until the next insert or clear; drawCell()
    // uses it at once.
    return *m_glyphs.insert(key, image);
}

} // namespace peelmark
