// The comparison table as a screen reader sees it, through QAccessible.

#include "views/ComparisonTableAccessible.h"

#include "tests/doubles/ScriptedDialogs.h"
#include "views/ComparisonTable.h"

#include <QAccessible>
#include <QHeaderView>
#include <QTest>
#include <gtest/gtest.h>

namespace vastrel::views {
namespace {

const QStringList captions{"Cluster Size", "Equivalent Drives", "Unused Space", "% of Used"};

// A shown table of the six candidates after a drive of 4 KB clusters was
// selected: 0.74 MB unused at 4 KB, 7.40 % of the space used.
struct AccessibleComparisonTable : ::testing::Test {
    support::NumberFormat format{QLocale(QLocale::English, QLocale::UnitedStates)};
    tests::ScriptedDialogs dialogs;
    ErrorHandler handler{dialogs, QStringLiteral("listDrives_Click")};
    ComparisonTable table{format};

    AccessibleComparisonTable()
    {
        for (int i = 1; i <= 6; ++i)
            table.appendRow(i, QIcon());
        TableFigures figures;
        figures.totalMB = 1000;
        figures.clusterKB = 4;
        figures.unused = {0, 757760, 0, 0, 0, 0};
        figures.usedBytes = 10'240'000;
        table.fillAfterSelection(figures, handler);
        table.resize(400, 300);
        table.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&table));
    }
    QAccessibleInterface *face() { return QAccessible::queryAccessibleInterface(&table); }
    QAccessibleTableInterface *grid() { return face()->tableInterface(); }
};

// A table of four columns under their headers, six rows, each cell read with
// its caption, each header above its column's cells, in the child order that
// the item view's own events count in.
TEST_F(AccessibleComparisonTable, IsATableWithAHeaderAboveEachColumn)
{
    ASSERT_TRUE(face() && grid());
    EXPECT_EQ(face()->role(), QAccessible::Table);
    EXPECT_EQ(grid()->rowCount(), 6);
    EXPECT_EQ(grid()->columnCount(), 4);
    EXPECT_EQ(face()->childCount(), 28);
    for (int column = 0; column < 4; ++column) {
        QAccessibleInterface *header = face()->child(column);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->role(), QAccessible::ColumnHeader);
        EXPECT_EQ(header->text(QAccessible::Name), captions[column]);
        EXPECT_EQ(grid()->columnDescription(column), captions[column]);
        for (int row = 0; row < 6; ++row) {
            QAccessibleInterface *cell = grid()->cellAt(row, column);
            ASSERT_TRUE(cell && cell->tableCellInterface());
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->tableCellInterface()->columnHeaderCells(),
                      QList<QAccessibleInterface *>{header});
            EXPECT_EQ(cell->tableCellInterface()->rowIndex(), row);
            EXPECT_EQ(cell->tableCellInterface()->columnIndex(), column);
            EXPECT_EQ(cell->tableCellInterface()->table(), face());
            EXPECT_EQ(face()->indexOfChild(cell), (row + 1) * 4 + column);
            EXPECT_EQ(face()->child((row + 1) * 4 + column), cell);
            EXPECT_TRUE(cell->text(QAccessible::Name).startsWith(captions[column]));
        }
    }
    EXPECT_EQ(grid()->cellAt(1, 0)->text(QAccessible::Name),
              "Cluster Size, 04 KB, The drive's own cluster size");
    EXPECT_EQ(grid()->cellAt(1, 2)->text(QAccessible::Name), "Unused Space, 0.74 MB");
    EXPECT_EQ(grid()->cellAt(1, 3)->text(QAccessible::Name), "% of Used, 7.40 %");
    // A faded row says it is not the drive's own size, in every cell.
    EXPECT_EQ(grid()->cellAt(0, 0)->text(QAccessible::Name),
              "Cluster Size, 02 KB, Not the drive's own cluster size");
    EXPECT_EQ(grid()->cellAt(0, 3)->text(QAccessible::Description),
              "Not the drive's own cluster size");
    EXPECT_EQ(grid()->cellAt(6, 0), nullptr);
    EXPECT_EQ(grid()->cellAt(0, 4), nullptr);
}

// A place reads what is shown there: after a sort, the first row's cell
// reads the row sorted first. Points on the screen find their header or cell.
TEST_F(AccessibleComparisonTable, PlacesReadWhatIsShownThereAndAreFoundByPoint)
{
    QAccessibleInterface *first = grid()->cellAt(0, 0);
    table.columnClick(1); // the rows stand sorted by size already: descending
    EXPECT_EQ(grid()->cellAt(0, 0), first);
    EXPECT_EQ(first->text(QAccessible::Name),
              "Cluster Size, 64 KB, Not the drive's own cluster size");

    for (int row : {0, 5}) {
        for (int column : {0, 3}) {
            QAccessibleInterface *cell = grid()->cellAt(row, column);
            const QRect area = cell->rect();
            ASSERT_TRUE(area.isValid());
            EXPECT_EQ(face()->childAt(area.center().x(), area.center().y()), cell);
        }
    }
    const QRect caption = face()->child(2)->rect();
    ASSERT_TRUE(caption.isValid());
    EXPECT_EQ(face()->childAt(caption.center().x(), caption.center().y()), face()->child(2));
}

// The cursor's cell is the focus child; selecting a row through the table
// puts the cursor there. A header's "Press" sorts by its column, as a click
// does. (The focus events the item view sends as the cursor moves count
// children in the order checked above.)
TEST_F(AccessibleComparisonTable, TellsTheCursorsCellAndSortsByAPressedHeader)
{
    table.activateWindow();
    table.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&table));
    table.setCurrentItem(table.row(QStringLiteral("16 KB")));
    EXPECT_EQ(face()->focusChild(), grid()->cellAt(3, 0));
    EXPECT_TRUE(grid()->cellAt(3, 0)->state().focused);
    EXPECT_EQ(grid()->selectedRows(), QList<int>{3});
    EXPECT_TRUE(grid()->cellAt(3, 2)->tableCellInterface()->isSelected());

    EXPECT_TRUE(grid()->selectRow(1));
    EXPECT_EQ(table.currentItem(), table.row(QStringLiteral("04 KB")));
    EXPECT_EQ(grid()->selectedRows(), QList<int>{1});

    QList<int> clicked;
    QObject::connect(&table, &ComparisonTable::headerClicked,
                     [&](int column) { clicked << column; });
    QAccessibleActionInterface *press = face()->child(2)->actionInterface();
    ASSERT_TRUE(press);
    EXPECT_EQ(press->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked, QList<int>{3});
}

} // namespace
} // namespace vastrel::views
