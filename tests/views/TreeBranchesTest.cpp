// The lines and buttons of one tree row, drawn into an image and read back
// pixel by pixel.

#include "views/TreeBranches.h"

#include <QImage>
#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>
#include <vector>

namespace vastrel::views {
namespace {

constexpr int Indent = 20; // a row is as high as a level is wide
constexpr QRgb Base = 0xffffffff;

// A (A1, A2 (X)), B: the draw of one row of it, from which a test reads back
// where anything was drawn.
class Branches : public ::testing::Test {
protected:
    Branches()
    {
        auto *a = new QStandardItem("A");
        auto *a2 = new QStandardItem("A2");
        a2->appendRow(new QStandardItem("X"));
        a->appendRow(new QStandardItem("A1"));
        a->appendRow(a2);
        model.appendRow(a);
        model.appendRow(new QStandardItem("B"));
        palette.setColor(QPalette::Text, Qt::black);
        palette.setColor(QPalette::Base, QColor::fromRgb(Base));
    }
    // The row of `index` at `depth` (1 for a top-level node), its button
    // area scrolled `shift` pixels to the left and cut at `viewRight`.
    QImage draw(const QModelIndex &index, int depth, bool expanded, int shift = 0,
                int viewRight = 100)
    {
        QImage image(100, Indent, QImage::Format_ARGB32);
        image.fill(Base);
        QPainter painter(&image);
        drawTreeBranches(painter, QRect(-shift, 0, depth * Indent, Indent), index, Indent,
                         viewRight, palette, expanded);
        return image;
    }
    // True when anything was drawn within `area`.
    static bool ink(const QImage &image, const QRect &area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != Base)
                    return true;
        return false;
    }

    QStandardItemModel model;
    QPalette palette;
};

// Places in a row, for a level's column from `left`: its line above the
// middle, below the button, its stub towards the text, the top of the
// plus's upright (inside the button), and the button's left edge.
QRect above(int left)
{
    return {left + Indent / 2, 0, 1, 5};
}
QRect below(int left)
{
    return {left + Indent / 2, 15, 1, 5};
}
QRect stub(int left)
{
    return {left + Indent / 2 + 5, Indent / 2, 5, 1};
}
QRect upright(int left)
{
    return {left + Indent / 2, 8, 1, 1};
}
QRect buttonEdge(int left)
{
    return {left + Indent / 2 - 4, 7, 1, 6};
}
QRect column(int left)
{
    return {left, 0, Indent, Indent};
}
QRect from(int left)
{
    return {left, 0, 100 - left, Indent};
}

TEST_F(Branches, DrawLinesToSiblingsAndAPlusOrMinusForChildren)
{
    const QModelIndex a = model.index(0, 0);
    const QModelIndex a1 = model.index(0, 0, a);
    const QModelIndex a2 = model.index(1, 0, a);
    const QModelIndex x = model.index(0, 0, a2);
    const QModelIndex b = model.index(1, 0);
    struct Place {
        QRect area;
        bool drawn;
    };
    struct Case {
        const char *what;
        QImage image;
        std::vector<Place> places;
    };
    const Case cases[] = {
        {"the first root, open: no line above it, a minus, a line on to B",
         draw(a, 1, true),
         {{above(0), false}, {below(0), true}, {buttonEdge(0), true}, {upright(0), false}}},
        {"the first root, closed: a plus", draw(a, 1, false), {{upright(0), true}}},
        {"the last root, without children: a line from above, no button",
         draw(b, 1, false),
         {{above(0), true}, {below(0), false}, {stub(0), true}, {buttonEdge(0), false}}},
        {"A1: a line on to A2, and A's line on to B",
         draw(a1, 2, false),
         {{column(0), true}, {above(Indent), true}, {below(Indent), true}, {stub(Indent), true}}},
        {"X: A's line on to B, none for the last child A2, none below X",
         draw(x, 3, false),
         {{below(0), true},
          {column(Indent), false},
          {above(2 * Indent), true},
          {below(2 * Indent), false}}},
        {"A1 cut at its column: only A's line",
         draw(a1, 2, false, 0, Indent),
         {{below(0), true}, {from(Indent), false}}},
        {"X scrolled by two levels: its own column only",
         draw(x, 3, false, 2 * Indent),
         {{above(0), true}, {stub(0), true}, {from(Indent), false}}},
    };
    for (const Case &c : cases) {
        for (const Place &place : c.places) {
            EXPECT_EQ(ink(c.image, place.area), place.drawn)
                << c.what << ": at " << place.area.x() << "," << place.area.y() << " "
                << place.area.width() << "x" << place.area.height();
        }
    }
}

} // namespace
} // namespace vastrel::views
