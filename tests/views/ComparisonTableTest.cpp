#include "views/ComparisonTable.h"

#include "tests/doubles/ScriptedDialogs.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyleOptionHeader>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace vastrel::views {
namespace {

using tests::ScriptedDialogs;

const QStringList keys{"02 KB", "04 KB", "08 KB", "16 KB", "32 KB", "64 KB"};

class ComparisonTableTest : public ::testing::Test {
protected:
    explicit ComparisonTableTest(QLocale locale = QLocale(QLocale::English, QLocale::UnitedStates))
        : format(locale)
    {
    }

    // A table with the rows of the candidates in `candidates`, under the model tester.
    void build(std::vector<int> candidates = {1, 2, 3, 4, 5, 6})
    {
        table = std::make_unique<ComparisonTable>(format);
        tester = std::make_unique<QAbstractItemModelTester>(
            table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        for (int i : candidates)
            table->appendRow(i, QIcon());
    }

    // A table of the six rows whose figures sort differently as texts and as
    // numbers: unused space 9.00, 10.00, 100.00, 1.00, 0.00 and 55.00 MB.
    void buildForSorting()
    {
        build();
        TableFigures figures;
        figures.totalMB = 1000;
        figures.clusterKB = 4;
        figures.unused = {9216000, 10240000, 102400000, 1024000, 0, 56320000};
        table->fillAfterSelection(figures, handler);
    }
    // Cell texts of every row in the order shown: {key, col 2, col 3, col 4}.
    std::vector<QStringList> shown() const
    {
        std::vector<QStringList> rows;
        for (int i = 0; i < table->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = table->topLevelItem(i);
            rows.push_back(
                {item->data(0, KeyRole).toString(), item->text(1), item->text(2), item->text(3)});
        }
        return rows;
    }

    QStringList column(int c) const
    {
        QStringList texts;
        for (int i = 0; i < table->topLevelItemCount(); ++i)
            texts << table->topLevelItem(i)->text(c);
        return texts;
    }

    support::NumberFormat format;
    ScriptedDialogs dialogs;
    views::ErrorHandler handler{dialogs, QStringLiteral("listDrives_Click")};
    std::unique_ptr<ComparisonTable> table;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ComparisonTableTest, HasFourKeyedColumnsAndSixKeyedRows)
{
    build();
    const QTreeWidgetItem *head = table->headerItem();
    const QStringList captions{"Cluster Size", "Equivalent Drives", "Unused Space", "% of Used"};
    const QStringList columnKeys{"ClusterSize", "NumDrives", "UnusedSpace", "%ofTotal"};
    const int widths[] = {67, 80, 64, 48};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(head->text(c), captions[c]);
        EXPECT_EQ(head->data(c, KeyRole).toString(), columnKeys[c]);
        EXPECT_GE(table->header()->sectionSize(c), widths[c]);
        EXPECT_EQ(head->textAlignment(c) & Qt::AlignHorizontal_Mask,
                  c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    EXPECT_EQ(column(0), keys);
    for (const QString &key : keys) {
        EXPECT_EQ(table->row(key)->text(0), key);
        EXPECT_FALSE(table->isDimmed(key));
        EXPECT_TRUE(table->row(key)->text(1).isEmpty());
    }
    EXPECT_FALSE(table->isSorted());
    EXPECT_EQ(table->sortKey(), 0);
    EXPECT_EQ(table->sortOrder(), Qt::AscendingOrder);
    EXPECT_THROW(table->row(QStringLiteral("128 KB")), support::Failure);
}

TEST_F(ComparisonTableTest, SelectionFillWritesFiguresAndDimsOtherSizes)
{
    build();
    TableFigures figures;
    figures.totalMB = 255;
    figures.clusterKB = 4;
    figures.unused = {123456789, 126412800, 0, 1024000, 0, 0};
    figures.usedBytes = 1'264'128'000;
    table->fillAfterSelection(figures, handler);

    const auto rows = shown();
    EXPECT_EQ(rows[0], (QStringList{"02 KB", "2", "120.56 MB", "9.77 %"}));
    EXPECT_EQ(rows[1], (QStringList{"04 KB", "1", "123.45 MB", "10.00 %"}));
    EXPECT_EQ(rows[3], (QStringList{"16 KB", "1", "1.00 MB", "0.08 %"}));
    EXPECT_EQ(rows[5], (QStringList{"64 KB", "1", "0.00 MB", "0.00 %"}));
    for (const QString &key : keys)
        EXPECT_EQ(table->isDimmed(key), key != "04 KB") << key.toStdString();
    EXPECT_TRUE(dialogs.shown.empty());

    // No used figure for this drive: the share cells are emptied.
    figures.usedBytes = 0;
    figures.clusterKB = 0; // clusters under 1 KB: every row dimmed
    table->fillAfterSelection(figures, handler);
    EXPECT_EQ(column(3), QStringList(6, QString()));
    for (const QString &key : keys)
        EXPECT_TRUE(table->isDimmed(key));
}

TEST_F(ComparisonTableTest, EquivalentDrivesUseOneDivisorInBothFills)
{
    build();
    struct Case {
        std::int64_t totalMB;
        QStringList expected;
    };
    const Case cases[] = {
        {0, {"0", "0", "0", "0", "0", "0"}},
        {255, {"2", "1", "1", "1", "1", "1"}},
        {256, {"2", "1", "1", "1", "1", "1"}},
        {2047, {"16", "8", "4", "2", "1", "1"}},
        {4000000, {"31250", "15625", "7813", "3907", "1954", "977"}},
    };
    for (const Case &c : cases) {
        TableFigures figures;
        figures.totalMB = c.totalMB;
        table->fillAfterSelection(figures, handler);
        EXPECT_EQ(column(1), c.expected) << c.totalMB;
        table->clearValues(handler);
        table->fillAtRunEnd(figures, handler);
        EXPECT_EQ(column(1), c.expected) << c.totalMB;
    }
}

TEST_F(ComparisonTableTest, MarkingClearingAndRunEndFill)
{
    build();
    TableFigures figures;
    figures.totalMB = 1000;
    figures.clusterKB = 8;
    figures.unused = {2048000, 2048000, 2048000, 2048000, 2048000, 2048000};
    figures.usedBytes = 20'480'000;
    table->fillAfterSelection(figures, handler);

    table->markNotApplicable(handler);
    for (const auto &row : shown())
        EXPECT_EQ(row.mid(1), (QStringList{"n/a", "n/a", "n/a"}));
    for (const QString &key : keys)
        EXPECT_TRUE(table->isDimmed(key));

    table->fillAfterSelection(figures, handler);
    table->clearValues(handler);
    for (const auto &row : shown())
        EXPECT_EQ(row.mid(1), (QStringList{"", "", ""}));
    for (const QString &key : keys) // the clearing keeps the dimming
        EXPECT_EQ(table->isDimmed(key), key != "08 KB");

    // The run-end fill keeps the dimming of the drive selection, even for
    // figures of another cluster size, and leaves the share cells alone
    // when there is no used figure.
    table->row(QStringLiteral("02 KB"))->setText(3, QStringLiteral("kept"));
    figures.clusterKB = 64;
    figures.usedBytes = 0;
    table->fillAtRunEnd(figures, handler);
    EXPECT_EQ(shown()[0], (QStringList{"02 KB", "8", "2.00 MB", "kept"}));
    for (const QString &key : keys)
        EXPECT_EQ(table->isDimmed(key), key != "08 KB");
    figures.usedBytes = 20'480'000;
    table->fillAtRunEnd(figures, handler);
    EXPECT_EQ(column(3), QStringList(6, QStringLiteral("10.00 %")));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(ComparisonTableTest, ColumnsWidenForLongFiguresAndNarrowAgain)
{
    build();
    const int narrow = table->header()->sectionSize(2);
    TableFigures figures;
    figures.totalMB = 2000000;
    figures.clusterKB = 4;
    figures.unused = {0, 0, 0, 0, 0, 1283908198400}; // a huge disk's slack at 64 KB
    figures.usedBytes = 1'264'128'000;
    table->fillAtRunEnd(figures, handler);
    const QString longest = table->row(QStringLiteral("64 KB"))->text(2);
    ASSERT_EQ(longest, "1,253,816.60 MB");
    EXPECT_GT(table->header()->sectionSize(2), table->fontMetrics().horizontalAdvance(longest));

    figures.unused = {};
    table->fillAfterSelection(figures, handler);
    EXPECT_EQ(table->header()->sectionSize(2), narrow);
}

TEST_F(ComparisonTableTest, AMissingRowFailsEachStatementOnItAndTheOthersStillRun)
{
    build({1, 2, 4, 5, 6}); // no row "08 KB"
    TableFigures figures;
    figures.totalMB = 1000;
    figures.usedBytes = 1'024'000;
    table->fillAfterSelection(figures, handler);
    // Three cells and the dimmed state: four boxes, each titled with the handler's name.
    EXPECT_EQ(dialogs.titles(), std::vector<QString>(4, QStringLiteral("listDrives_Click")));
    EXPECT_TRUE(dialogs.shown[0].text.contains("08 KB"));
    EXPECT_EQ(column(1), (QStringList{"8", "4", "1", "1", "1"}));

    dialogs.shown.clear();
    table->markNotApplicable(handler);
    EXPECT_EQ(dialogs.shown.size(), 4u);
    dialogs.shown.clear();
    table->clearValues(handler);
    EXPECT_EQ(dialogs.shown.size(), 3u);
}

TEST_F(ComparisonTableTest, HeaderClicksSortByCellTextsAsTheRulesSay)
{
    buildForSorting();
    QSignalSpy clicked(table.get(), &ComparisonTable::headerClicked);

    // The first click on "Cluster Size" reverses the preset ascending order.
    table->columnClick(1);
    EXPECT_EQ(column(0), (QStringList{"64 KB", "32 KB", "16 KB", "08 KB", "04 KB", "02 KB"}));
    table->columnClick(1);
    EXPECT_EQ(column(0), keys);

    // Another column keeps the direction and compares texts, not numbers.
    table->columnClick(3);
    EXPECT_EQ(column(2),
              (QStringList{"0.00 MB", "1.00 MB", "10.00 MB", "100.00 MB", "55.00 MB", "9.00 MB"}));
    EXPECT_EQ(table->sortOrder(), Qt::AscendingOrder);
    table->columnClick(3);
    EXPECT_EQ(column(2).front(), "9.00 MB");
    table->columnClick(2); // descending carries over; equal texts keep their order
    EXPECT_EQ(table->sortKey(), 1);
    EXPECT_EQ(table->sortOrder(), Qt::DescendingOrder);
    EXPECT_EQ(column(1), (QStringList{"8", "4", "2", "1", "1", "1"}));

    // A row keeps its figures and its dimming wherever it stands.
    EXPECT_FALSE(table->isDimmed(QStringLiteral("04 KB")));
    EXPECT_EQ(table->row(QStringLiteral("04 KB"))->text(2), "10.00 MB");

    EXPECT_THROW(table->columnClick(0), support::Failure);
    EXPECT_THROW(table->columnClick(5), support::Failure);

    // A click on the header reports the 1-based column.
    table->show();
    QHeaderView *header = table->header();
    const int x = header->sectionViewportPosition(3) + header->sectionSize(3) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 4);
}

// After header clicks no caption is cut: the table draws no sort arrow, and
// each section leaves its caption the room the style lays text out in.
TEST_F(ComparisonTableTest, HeaderClicksLeaveEveryCaptionWhole)
{
    build();
    table->resize(353, 161);
    table->show();
    QHeaderView *header = table->header();
    for (int column = 1; column <= 4; ++column) {
        table->columnClick(column);
        EXPECT_FALSE(header->isSortIndicatorShown());
        for (int c = 0; c < 4; ++c) {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.state |= QStyle::State_Horizontal;
            option.rect = QRect(0, 0, header->sectionSize(c), header->height());
            option.section = c;
            option.text = table->headerItem()->text(c);
            option.textAlignment = Qt::Alignment(table->headerItem()->textAlignment(c));
            const QRect label =
                header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            EXPECT_GE(label.width(), header->fontMetrics().horizontalAdvance(option.text))
                << option.text.toStdString();
        }
    }
}

// A row is dimmed or not as a whole: every cell of a row that changes is
// repainted, also the cells whose text stays the same; every row says to a
// screen reader whether it is the drive's own, and each cell its caption.
TEST_F(ComparisonTableTest, ARowsDimmingChangesAllItsCellsAtOnce)
{
    build();
    table->resize(353, 161);
    table->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    TableFigures figures;
    figures.totalMB = 1000;
    figures.clusterKB = 4;
    table->fillAfterSelection(figures, handler);
    QApplication::processEvents();

    // Cells whose text will not change: size, "1" drives, "0.00 MB".
    QSignalSpy changed(table->model(), &QAbstractItemModel::dataChanged);
    figures.clusterKB = 8;
    table->fillAfterSelection(figures, handler);
    QSet<int> cellsOf04, cellsOf08;
    for (const QList<QVariant> &change : changed) {
        const QModelIndex from = change[0].value<QModelIndex>();
        const QModelIndex to = change[1].value<QModelIndex>();
        for (int c = from.column(); c <= to.column(); ++c) {
            if (from.row() == 1)
                cellsOf04 << c;
            if (from.row() == 2)
                cellsOf08 << c;
        }
    }
    EXPECT_EQ(cellsOf04, (QSet<int>{0, 1, 2, 3}));
    EXPECT_EQ(cellsOf08, (QSet<int>{0, 1, 2, 3}));
    for (int c = 0; c < 4; ++c) {
        const QModelIndex own = table->model()->index(2, c);
        const QModelIndex other = table->model()->index(1, c);
        EXPECT_TRUE(own.data(DimmedRole) == false) << c;
        EXPECT_TRUE(other.data(DimmedRole) == true) << c;
        EXPECT_EQ(own.data(Qt::AccessibleDescriptionRole).toString(),
                  "The drive's own cluster size");
        EXPECT_EQ(other.data(Qt::AccessibleDescriptionRole).toString(),
                  "Not the drive's own cluster size");
    }
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(table.get());
    ASSERT_TRUE(face && face->tableInterface());
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(face->tableInterface()->cellAt(2, c)->text(QAccessible::Description),
                  "The drive's own cluster size");
        EXPECT_EQ(face->tableInterface()->cellAt(1, c)->text(QAccessible::Description),
                  "Not the drive's own cluster size");
    }
    // A screen reader reads a row by its cells' names: each with its
    // caption, the first with whether it is the drive's own size.
    const auto name = [&](int row, int column) {
        return face->tableInterface()->cellAt(row, column)->text(QAccessible::Name);
    };
    EXPECT_EQ(name(2, 0), "Cluster Size, 08 KB, The drive's own cluster size");
    EXPECT_EQ(name(1, 0), "Cluster Size, 04 KB, Not the drive's own cluster size");
    EXPECT_EQ(name(1, 1), "Equivalent Drives, " + table->model()->index(1, 1).data().toString());
    EXPECT_EQ(name(1, 2), "Unused Space, 0.00 MB");
    EXPECT_EQ(name(1, 3), "% of Used"); // nothing used: no share
}

// Ctrl+C and the context menu's "Copy" copy the whole table as shown: the
// drive, the captions and the six rows in their order, tab-separated.
TEST_F(ComparisonTableTest, CopiesTheWholeTableAsShown)
{
    build();
    table->show();
    TableFigures figures;
    figures.totalMB = 1000;
    figures.clusterKB = 4;
    figures.unused = {1024000, 2048000, 0, 0, 0, 0};
    figures.usedBytes = 10'240'000;
    table->fillAfterSelection(figures, handler);
    table->columnClick(1); // 64 KB first
    table->setCopyHeading(QStringLiteral("Work Disk (C:)"));
    const QString expected = "Work Disk (C:)\n"
                             "Cluster Size\tEquivalent Drives\tUnused Space\t% of Used\n"
                             "64 KB\t1\t0.00 MB\t0.00 %\n"
                             "32 KB\t1\t0.00 MB\t0.00 %\n"
                             "16 KB\t1\t0.00 MB\t0.00 %\n"
                             "08 KB\t2\t0.00 MB\t0.00 %\n"
                             "04 KB\t4\t2.00 MB\t20.00 %\n"
                             "02 KB\t8\t1.00 MB\t10.00 %\n";

    QGuiApplication::clipboard()->clear();
    table->setFocus();
    table->setCurrentItem(table->topLevelItem(2));
    QTest::keyClick(table.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);

    QGuiApplication::clipboard()->clear();
    const QList<QAction *> menu = table->actions();
    ASSERT_EQ(table->contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_FALSE(menu.empty());
    EXPECT_EQ(menu.front()->text(), "&Copy");
    menu.front()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
}

// The header's sorts are in the context menu too, for the keyboard and for
// screen readers, which cannot click a header: each reports a click on its
// column, and the menu opens from the keyboard.
TEST_F(ComparisonTableTest, TheContextMenuSortsAsTheHeaderDoes)
{
    buildForSorting();
    // As the window does with a header click.
    QObject::connect(table.get(), &ComparisonTable::headerClicked, table.get(),
                     [this](int column) { table->columnClick(column); });
    QSignalSpy clicked(table.get(), &ComparisonTable::headerClicked);

    QList<QAction *> menu = table->actions();
    ASSERT_EQ(menu.size(), 6);
    EXPECT_TRUE(menu[1]->isSeparator());
    menu = menu.mid(2);
    const struct {
        int action;
        int column;
        QStringList shownInColumn;
        int of;
    } cases[] = {
        {0, 1, {"64 KB", "32 KB", "16 KB", "08 KB", "04 KB", "02 KB"}, 0},
        {0, 1, keys, 0},
        {2, 3, {"0.00 MB", "1.00 MB", "10.00 MB", "100.00 MB", "55.00 MB", "9.00 MB"}, 2},
        {1, 2, {"1", "1", "1", "2", "4", "8"}, 1},
    };
    for (const auto &c : cases) {
        clicked.clear();
        menu[c.action]->trigger();
        ASSERT_EQ(clicked.count(), 1) << menu[c.action]->text().toStdString();
        EXPECT_EQ(clicked.front().front().toInt(), c.column);
        EXPECT_EQ(column(c.of), c.shownInColumn);
    }
    EXPECT_EQ(menu[3]->text(), "Sort by % of Use&d");

    // Shift+F10 opens the menu; its access key picks "Sort by &Unused Space".
    table->show();
    table->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(table.get()));
    clicked.clear();
    QTimer::singleShot(0, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            QTest::keyClick(popup, Qt::Key_U);
    });
    QTimer guard; // a menu the key left open fails the test rather than hang it
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
    });
    guard.start(5000);
    QTest::keyClick(table.get(), Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.front().front().toInt(), 3);
}

class ComparisonTableGermanTest : public ComparisonTableTest {
protected:
    ComparisonTableGermanTest() : ComparisonTableTest(QLocale(QLocale::German, QLocale::Germany)) {}
};

TEST_F(ComparisonTableGermanTest, FiguresUseTheLocalesSeparators)
{
    build();
    TableFigures figures;
    figures.totalMB = 1000;
    figures.unused = {1264128000, 0, 0, 0, 0, 0};
    figures.usedBytes = 12'641'894'400;
    table->fillAfterSelection(figures, handler);
    EXPECT_EQ(shown()[0], (QStringList{"02 KB", "8", "1.234,50 MB", "10,00 %"}));
}

} // namespace
} // namespace vastrel::views
