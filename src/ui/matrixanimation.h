#pragma once

#include <QRandomGenerator>
#include <QString>

#include <array>

namespace peelmark {

// A colour of the falling characters, 0..255 per channel.
struct MatrixColor {
    int red = 0;
    int green = 0;
    int blue = 0;
    friend bool operator==(const MatrixColor &, const MatrixColor &) = default;
};

// One falling column head.
struct Drop {
    qint32 Column = 0;      // grid column, fixed for the life of the drop
    qint32 Row = 0;         // grid row of the head
    qint32 Speed = 1;       // the head moves one row every Speed steps (1..3)
    qint32 Brightness = 0;  // 0..99
    char16_t LastChar = 0;  // the character last drawn at the head
};

// Where the animation draws: a grid of cells of CharWidth x CharHeight pixels.
// Rows may lie below the visible area; the canvas clips them.
class MatrixCanvas
{
public:
    virtual ~MatrixCanvas() = default;
    // The whole surface black again (a new grid).
    virtual void clear() = 0;
    // One cell black.
    virtual void eraseCell(int column, int row) = 0;
    // One character on a black cell.
    virtual void drawCell(int column, int row, QChar character, MatrixColor color) = 0;
};

// The arithmetic of the about box's falling characters, free of widgets so
// that a fixed seed replays the same animation in tests. Each step costs at
// most three cells per drop and the drop table is a fixed array, so nothing
// is allocated after the start.
class MatrixAnimation
{
public:
    static constexpr int MaxDrops = 5000;
    static constexpr int CharWidth = 8;    // pixels of one cell
    static constexpr int CharHeight = 12;
    // Rows between the head and the cell that is erased (counted cyclically
    // over the grid's rows + 1 in a grid of fewer rows).
    static constexpr int TrailLength = 40;

    explicit MatrixAnimation(quint32 seed = QRandomGenerator::global()->generate());

    // The characters that fall; each is picked by a uniform position, so a
    // character listed twice comes up twice as often.
    QString MatrixChars = QStringLiteral("zuz");

    // Remembers the surface size in pixels, restarts the step count and
    // builds the grid on `canvas`.
    void StartMatrix(int bitmapWidth, int bitmapHeight, MatrixCanvas &canvas);
    // Clears the canvas and scatters new drops over a grid made from the size
    // remembered at start. The step count goes on.
    void ResetMatrix(MatrixCanvas &canvas);
    void CreateDrops();
    void AddDrop();
    // One animation step: every drop redraws its head, and moves on when its
    // speed says so.
    void StepMatrix(MatrixCanvas &canvas);

    // Head and trail colours of a drop of the given brightness (0..99).
    static MatrixColor HeadColor(int brightness);
    static MatrixColor TrailColor(int brightness);

    int matrixWidth() const { return m_matrixWidth; }
    int matrixHeight() const { return m_matrixHeight; }
    int bitmapWidth() const { return m_bitmapWidth; }
    int bitmapHeight() const { return m_bitmapHeight; }
    int dropCount() const { return m_dropCount; }
    quint32 matrixTick() const { return m_matrixTick; }
    Drop &drop(int index) { return m_drops[size_t(index)]; }
    const Drop &drop(int index) const { return m_drops[size_t(index)]; }

private:
    void DrawDropChar(Drop &drop, QChar c, MatrixCanvas &canvas);
    int random(int range) { return int(m_random.bounded(quint32(range))); }

    QRandomGenerator m_random;
    std::array<Drop, MaxDrops> m_drops{};
    int m_dropCount = 0;
    quint32 m_matrixTick = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    int m_matrixWidth = 0;
    int m_matrixHeight = 0;
};

} // namespace peelmark
