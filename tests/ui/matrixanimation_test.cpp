/*
 * Runs the falling-character animation with a fixed seed against a canvas that records calls
 * instead of painting. StartMatrix turns a pixel size into a grid and deals out the drops; each
 * StepMatrix then draws the drops where they stand and moves those that are due. The tests
 * overwrite drops through the reference that drop() returns, take one or more steps, and compare
 * the recorded cells or the new drop state. StartMatrix has to come first, as it creates the drops
 * the tests change.
 */
#include "ui/matrixanimation.h"

#include <QList>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

// One recorded canvas call. An erase has no character or colour, so those two fields hold default
// values and mean nothing for it.
struct Cell {
    enum Kind { Erase, Draw } kind;
    int column;
    int row;
    QChar character;
    MatrixColor color;
};

// Records what the animation draws, in order.
class RecordingCanvas : public MatrixCanvas
{
public:
    // Clearing is only counted; cells recorded before it stay in the list.
    void clear() override { ++clears; }
    void eraseCell(int column, int row) override { cells.append({Cell::Erase, column, row, QChar(), {}}); }
    void drawCell(int column, int row, QChar character, MatrixColor color) override
    {
        cells.append({Cell::Draw, column, row, character, color});
    }

    int clears = 0;
    QList<Cell> cells;
};

// Fixed, so that every run sees the same random sequence and the checks on odds and on differing
// seeds give the same result each time.
constexpr quint32 kSeed = 20261216;

TEST(MatrixAnimation, StandardWindowGivesEveryColumnTwoDropsInsideTheGrid)
{
    MatrixAnimation matrix(kSeed);
    RecordingCanvas canvas;
    // Only whole cells count: 446 / 8 gives 55 columns and 374 / 12 gives 31 rows, and two drops
    // for each column make 110.
    matrix.StartMatrix(446, 374, canvas);

    EXPECT_EQ(canvas.clears, 1);
    EXPECT_EQ(matrix.matrixWidth(), 55);
    EXPECT_EQ(matrix.matrixHeight(), 31);
    ASSERT_EQ(matrix.dropCount(), 110);
    for (int i = 0; i < matrix.dropCount(); ++i) {
        SCOPED_TRACE(i);
        const Drop &drop = matrix.drop(i);
        // Drops are dealt out column by column, twice over: drops 0 and 55 both fall in column 0.
        EXPECT_EQ(drop.Column, i % 55);
        EXPECT_GE(drop.Row, 0);
        EXPECT_LT(drop.Row, 31);
        // Speed is the number of steps between two moves, so 3 is the slowest.
        EXPECT_GE(drop.Speed, 1);
        EXPECT_LE(drop.Speed, 3);
        EXPECT_GE(drop.Brightness, 0);
        EXPECT_LE(drop.Brightness, 99);
    }
}

TEST(MatrixAnimation, TheDropTableHoldsAtMost5000Drops)
{
    MatrixAnimation matrix(kSeed);
    RecordingCanvas canvas;
    // Two drops for each of 3000 columns would be 6000, so the limit cuts the filling short;
    // AddDrop on a full table then changes nothing.
    matrix.StartMatrix(3000 * MatrixAnimation::CharWidth, 120, canvas);
    EXPECT_EQ(matrix.dropCount(), MatrixAnimation::MaxDrops);
    matrix.AddDrop();
    EXPECT_EQ(matrix.dropCount(), MatrixAnimation::MaxDrops);
}

TEST(MatrixAnimation, TheSameSeedReplaysTheSameAnimation)
{
    // Each call builds its own animation and canvas, so nothing but the seed can make two traces
    // differ.
    auto run = [](quint32 seed) {
        MatrixAnimation matrix(seed);
        RecordingCanvas canvas;
        matrix.StartMatrix(446, 374, canvas);
        for (int step = 0; step < 50; ++step)
            matrix.StepMatrix(canvas);
        QString trace;
        for (const Cell &cell : canvas.cells)
            trace += QString::number(cell.row) + cell.character + QString::number(cell.color.green) + u' ';
        return trace;
    };
    EXPECT_EQ(run(kSeed), run(kSeed));
    EXPECT_NE(run(kSeed), run(kSeed + 1));
}

TEST(MatrixAnimation, CharactersComeFromMatrixCharsWithTheirOdds)
{
    MatrixAnimation matrix(kSeed);
    RecordingCanvas canvas;
    matrix.StartMatrix(446, 374, canvas);
    for (int step = 0; step < 200; ++step)
        matrix.StepMatrix(canvas);
    int z = 0;
    int u = 0;
    for (const Cell &cell : canvas.cells) {
        if (cell.kind != Cell::Draw)
            continue;
        // ASSERT, because a character outside the set would otherwise be counted as a u and spoil
        // the ratio.
        ASSERT_TRUE(cell.character == u'z' || cell.character == u'u') << int(cell.character.unicode());
        (cell.character == u'z' ? z : u)++;
    }
    // "zuz": z is picked twice as often as u.
    const double ratio = double(z) / u;
    // The expected ratio is 2; the margin leaves room for chance in a limited number of picks.
    // Trail cells repeat their head's character, so one pick can count twice, which widens the
    // scatter but leaves the odds alone.
    EXPECT_GT(ratio, 1.85);
    EXPECT_LT(ratio, 2.15);
}

// A grid of one column holds drops 0 and 1; drop 0 draws first, and its cells
// run up to the next erase.
QList<Cell> FirstDropCells(const QList<Cell> &cells)
{
    // The first entry is taken unchecked, so the list must not be empty. It is itself an erase,
    // which is why the search for the next one starts behind it.
    QList<Cell> first{cells.first()};
    for (qsizetype i = 1; i < cells.size() && cells[i].kind == Cell::Draw; ++i)
        first.append(cells[i]);
    return first;
}

TEST(MatrixAnimation, OneStepErasesTheTailAndDrawsTrailAndHead)
{
    struct Case {
        int height;  // bitmap height: rows = height / 12
        int row;     // head row
        int erased;  // row of the erased cell
        const char *why;
    };
    // The erased row is the head row less 40, raised by rows + 1 until it is no longer negative.
    // With 60 rows, 10 - 40 = -30 and -30 + 61 = 31; with 31 rows, 0 - 40 + 32 + 32 = 24; with 10
    // rows, 3 - 40 = -37 and four times 11 brings it to 7.
    const Case cases[] = {
        {60 * 12, 50, 10, "a grid of 40 rows or more: the trail is 40 rows long"},
        {60 * 12, 10, 31, "above the top the row wraps over rows + 1"},
        {31 * 12 + 2, 20, 12, "the standard grid: 40 rows back wraps to 8 rows back"},
        {31 * 12 + 2, 0, 24, "the head at row 0 of the standard grid"},
        {10 * 12, 3, 7, "a grid of 10 rows wraps several times"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        MatrixAnimation matrix(kSeed);
        RecordingCanvas canvas;
        matrix.StartMatrix(MatrixAnimation::CharWidth, c.height, canvas);
        Drop &drop = matrix.drop(0);
        drop.Row = c.row;
        // Brightness is dealt out at random; pinning it makes the colours below predictable.
        drop.Brightness = 99;
        matrix.StepMatrix(canvas);

        const QList<Cell> cells = FirstDropCells(canvas.cells);
        // A head at row 0 has no row above it for a trail cell, which leaves the erase and the
        // head.
        ASSERT_EQ(cells.size(), c.row > 0 ? 3 : 2);
        EXPECT_EQ(cells[0].kind, Cell::Erase);
        EXPECT_EQ(cells[0].row, c.erased);
        const Cell &head = cells.last();
        EXPECT_EQ(head.row, c.row);
        EXPECT_EQ(head.color, MatrixAnimation::HeadColor(99));
        EXPECT_EQ(matrix.drop(0).LastChar, head.character.unicode());
        if (c.row > 0) {
            // The trail cell takes the same character in the dim colour.
            EXPECT_EQ(cells[1].row, c.row - 1);
            EXPECT_EQ(cells[1].character, head.character);
            EXPECT_EQ(cells[1].color, MatrixAnimation::TrailColor(99));
        }
    }
}

TEST(MatrixAnimation, HeadAndTrailColours)
{
    struct Case {
        int brightness;
        MatrixColor head;
        MatrixColor trail;
    };
    // Each trail component is a third of the head's, rounded down: at brightness 50 the green 127
    // becomes 42, and at 1 the whole trail is black.
    const Case cases[] = {
        {0, {0, 0, 0}, {0, 0, 0}},
        {1, {1, 2, 0}, {0, 0, 0}},
        {50, {74, 127, 49}, {24, 42, 16}},
        {99, {148, 252, 98}, {49, 84, 32}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.brightness);
        EXPECT_EQ(MatrixAnimation::HeadColor(c.brightness), c.head);
        EXPECT_EQ(MatrixAnimation::TrailColor(c.brightness), c.trail);
    }
}

TEST(MatrixAnimation, ADropMovesEverySpeedStepsAndRestartsPastTheBottom)
{
    MatrixAnimation matrix(kSeed);
    RecordingCanvas canvas;
    matrix.StartMatrix(2 * MatrixAnimation::CharWidth, 31 * 12, canvas);
    ASSERT_EQ(matrix.dropCount(), 4);
    Drop &slow = matrix.drop(0);
    slow.Row = 5;
    // Over the four steps below the slow drop's row goes 5, 6, 6, 6, 7: it moves at ticks 0 and 3.
    slow.Speed = 3;
    Drop &bottom = matrix.drop(1);
    bottom.Row = 31 + 1;  // matrixHeight + 1: still drawn, restarts on its next move
    bottom.Speed = 1;

    matrix.StepMatrix(canvas);  // tick 0: every drop moves
    EXPECT_EQ(matrix.drop(0).Row, 6);
    EXPECT_EQ(matrix.drop(1).Row, 0) << "restarts at the top";
    EXPECT_EQ(matrix.drop(1).Column, 1) << "in the same column";
    // A restarted drop gets a new speed and brightness, so only their ranges can be checked.
    EXPECT_GE(matrix.drop(1).Speed, 1);
    EXPECT_LE(matrix.drop(1).Speed, 3);
    EXPECT_LE(matrix.drop(1).Brightness, 99);

    matrix.StepMatrix(canvas);  // ticks 1 and 2: the slow drop waits
    matrix.StepMatrix(canvas);
    EXPECT_EQ(matrix.drop(0).Row, 6);
    matrix.StepMatrix(canvas);  // tick 3
    EXPECT_EQ(matrix.drop(0).Row, 7);
    EXPECT_EQ(matrix.matrixTick(), 4u);
}

TEST(MatrixAnimation, ADropAtTheLastGridRowStillMovesOn)
{
    MatrixAnimation matrix(kSeed);
    RecordingCanvas canvas;
    matrix.StartMatrix(MatrixAnimation::CharWidth, 31 * 12, canvas);
    // StartMatrix deals out rows 0 to 30 here, so 31 is already below them. The drop still goes on
    // to 32, and only a move from there restarts it.
    matrix.drop(0).Row = 31;
    matrix.drop(0).Speed = 1;
    matrix.StepMatrix(canvas);
    EXPECT_EQ(matrix.drop(0).Row, 32);
}

TEST(MatrixAnimation, ResetScattersNewDropsAndKeepsCounting)
{
    MatrixAnimation matrix(kSeed);
    RecordingCanvas canvas;
    matrix.StartMatrix(446, 374, canvas);
    matrix.StepMatrix(canvas);
    matrix.StepMatrix(canvas);
    // A reset clears the canvas and replaces the drops but leaves the tick at 2; only StartMatrix
    // sets it back to 0.
    matrix.ResetMatrix(canvas);
    EXPECT_EQ(canvas.clears, 2);
    EXPECT_EQ(matrix.dropCount(), 110);
    EXPECT_EQ(matrix.matrixTick(), 2u);
    matrix.StartMatrix(446, 374, canvas);
    EXPECT_EQ(matrix.matrixTick(), 0u);
}

} // namespace
