/*
 * Checks the bitmap that the animation is drawn on. Drawing or erasing a cell changes the image
 * and marks the cell, and flush hands the marked areas to the repaint callback and forgets them.
 * The surface needs its size and scale from resize before cells are drawn, and clear turns the
 * whole area black.
 */
#include "ui/matrixsurface.h"

#include <QList>
#include <QRegion>

#include <gtest/gtest.h>

using namespace peelmark;

namespace {

constexpr MatrixColor kGreen{148, 252, 98};

QFont Font()
{
    QFont font;
    font.setPixelSize(MatrixAnimation::CharHeight);
    return font;
}

TEST(MatrixSurface, RepaintsOnlyTheChangedCellsInRunsPerColumn)
{
    QList<QRect> repaints;
    MatrixSurface surface(Font(), [&](const QRect &rect) { repaints << rect; });
    surface.resize(QSize(446, 374), 1.0);
    surface.clear();
    EXPECT_EQ(repaints, QList<QRect>({QRect(0, 0, 446, 374)})) << "a new grid repaints everything";
    repaints.clear();

    surface.eraseCell(2, 10);
    surface.drawCell(2, 4, u'z', kGreen);
    surface.drawCell(2, 5, u'u', kGreen);
    surface.drawCell(7, 0, u'z', kGreen);
    surface.drawCell(60, 3, u'z', kGreen);  // beyond the right edge: clipped
    surface.drawCell(7, 40, u'z', kGreen);  // below the bottom: clipped
    surface.flush();
    // Cells are 8 x 12, so column 2, row 4 starts at (16, 48). Rows 4 and 5 touch and become one
    // rectangle 24 high, while row 10 stays apart. The result is ordered by column and row,
    // although the erase of row 10 came first.
    EXPECT_EQ(repaints, QList<QRect>({QRect(16, 48, 8, 24), QRect(16, 120, 8, 12), QRect(56, 0, 8, 12)}));

    repaints.clear();
    surface.flush();
    EXPECT_TRUE(repaints.isEmpty()) << "nothing changed since the last flush";
}

TEST(MatrixSurface, DrawsCharactersOnBlackCellsAtTheScreensScale)
{
    for (const qreal scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        MatrixSurface surface(Font(), [](const QRect &) {});
        surface.resize(QSize(80, 48), scale);
        surface.clear();
        EXPECT_EQ(surface.image().size(), QSize(qRound(80 * scale), qRound(48 * scale)));

        surface.drawCell(1, 1, u'z', kGreen);
        surface.flush();
        const QImage &image = surface.image();
        auto litPixels = [&](const QRect &cell) {
            int lit = 0;
            // The image is in device pixels: at scale 2 the cell at (8, 12) covers 16 x 24 pixels
            // from (16, 24).
            const QRect pixels(cell.topLeft() * scale, cell.size() * scale);
            // QRect's bottom and right are the last pixels inside it, hence <=.
            for (int y = pixels.top(); y <= pixels.bottom(); ++y)
                for (int x = pixels.left(); x <= pixels.right(); ++x)
                    lit += qGreen(image.pixel(x, y)) > 0;
            return lit;
        };
        EXPECT_GT(litPixels(QRect(8, 12, 8, 12)), 0) << "the character";
        EXPECT_EQ(litPixels(QRect(0, 0, 80, 12)), 0) << "the row above stays black";

        surface.eraseCell(1, 1);
        surface.flush();
        EXPECT_EQ(litPixels(QRect(8, 12, 8, 12)), 0) << "erased";
    }
}

} // namespace
