/*
 * Moves a table of drops down a character grid and tells the canvas which cells to change, keeping
 * no picture of its own. StartMatrix comes first, as ResetMatrix sizes the grid from what it
 * stored. StepMatrix then draws each drop before moving it.
 */
#include "ui/matrixanimation.h"

namespace peelmark {

namespace {

// A colour of the green family: green carries the brightness, red and blue
// follow at 150/255 and 100/255 of it.
MatrixColor GreenOf(int level)
{
    return {level * 150 / 255, level, level * 100 / 255};
}

} // namespace

MatrixAnimation::MatrixAnimation(quint32 seed)
    : m_random(seed)
{
}

void MatrixAnimation::StartMatrix(int bitmapWidth, int bitmapHeight, MatrixCanvas &canvas)
{
    m_matrixTick = 0;
    m_bitmapWidth = bitmapWidth;
    m_bitmapHeight = bitmapHeight;
    ResetMatrix(canvas);
}

void MatrixAnimation::ResetMatrix(MatrixCanvas &canvas)
{
    canvas.clear();
    m_matrixWidth = m_bitmapWidth / CharWidth;
    m_matrixHeight = m_bitmapHeight / CharHeight;
    CreateDrops();
}

void MatrixAnimation::CreateDrops()
{
    m_dropCount = 0;
    // With 100 columns this asks for 200 drops, two per column; MaxDrops cuts that short beyond
    // 2500 columns.
    for (int i = 0; i < 2 * m_matrixWidth; ++i)
        AddDrop();
}

void MatrixAnimation::AddDrop()
{
    if (m_dropCount >= MaxDrops)
        return;
    Drop &drop = m_drops[size_t(m_dropCount)];
    // Needs a grid at least one column wide. The order of the random calls below is part of what a
    // seed replays.
    drop.Column = m_dropCount % m_matrixWidth;
    drop.Row = random(m_matrixHeight);
    drop.Speed = 1 + random(3);
    drop.Brightness = random(100);
    ++m_dropCount;
}

void MatrixAnimation::StepMatrix(MatrixCanvas &canvas)
{
    for (int i = 0; i < m_dropCount; ++i) {
        Drop &drop = m_drops[size_t(i)];
        DrawDropChar(drop, MatrixChars.at(random(int(MatrixChars.size()))), canvas);
        if (m_matrixTick % quint32(drop.Speed) == 0) {
            ++drop.Row;
            if (drop.Row > m_matrixHeight + 1) {
                drop.Row = 0;
                drop.Speed = 1 + random(3);
                drop.Brightness = random(100);
            }
        }
    }
    ++m_matrixTick;
}

void MatrixAnimation::DrawDropChar(Drop &drop, QChar c, MatrixCanvas &canvas)
{
    drop.LastChar = c.unicode();
    // The tail end: TrailLength rows above the head, wrapped over the grid's
    // rows + 1 when the grid is shorter than the trail.
    int eraseRow = drop.Row - TrailLength;
    // With 25 rows and the head at row 5, -35 becomes -9 and then 17.
    while (eraseRow < 0)
        eraseRow += m_matrixHeight + 1;
    canvas.eraseCell(drop.Column, eraseRow);
    if (drop.Row > 0)
        canvas.drawCell(drop.Column, drop.Row - 1, QChar(drop.LastChar), TrailColor(drop.Brightness));
    canvas.drawCell(drop.Column, drop.Row, c, HeadColor(drop.Brightness));
}

MatrixColor MatrixAnimation::HeadColor(int brightness)
{
    return GreenOf(brightness * 255 / 100);
}

MatrixColor MatrixAnimation::TrailColor(int brightness)
{
    // Brightness 99 gives 252 for the head and 84 here, which GreenOf turns into red 49, green 84,
    // blue 32.
    return GreenOf(brightness * 255 / 100 / 3);
}

} // namespace peelmark
