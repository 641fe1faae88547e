// The rows a tree view shows, kept piece by piece as rows arrive and
// directories open and close, against the same rows listed afresh from the
// model and the open directories.

#include "views/model/ShownRows.h"

#include "views/model/DirectoryTreeModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

using vastrel::analysis::NodeId;
using vastrel::analysis::NoNode;
using vastrel::support::NumberFormat;
using vastrel::views::DirectoryTreeModel;
using vastrel::views::ShownRows;

namespace {

struct ShownRowsTest : ::testing::Test {
    DirectoryTreeModel model{NumberFormat(QLocale::c())};
    std::set<NodeId> open;
    ShownRows rows{isOpen()};

    ShownRowsTest()
    {
        rows.setModel(&model);
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this](const QModelIndex &parent, int start, int end) {
                             EXPECT_TRUE(rows.rowsInserted(parent, start, end));
                         });
    }
    ShownRows::IsOpen isOpen()
    {
        return [this](const QModelIndex &dir) { return open.count(model.nodeOf(dir)) > 0; };
    }

    // Each row as its depth and name: "2 B".
    QStringList listed(const ShownRows &shown) const
    {
        QStringList result;
        for (int row = 0; row < shown.size(); ++row)
            result << QString::number(shown.depthOf(shown.at(row))) + QLatin1Char(' ') +
                          model.name(shown.at(row));
        return result;
    }
    // The rows as they are listed from scratch.
    QStringList afresh()
    {
        ShownRows fresh(isOpen());
        fresh.setModel(&model);
        fresh.rebuild();
        return listed(fresh);
    }
    // Opens or closes `dir` as a view does: its state first, then the rows.
    void openDir(NodeId dir)
    {
        open.insert(dir);
        EXPECT_TRUE(rows.opened(model.indexOf(dir)));
    }
    void closeDir(NodeId dir)
    {
        open.erase(dir);
        EXPECT_TRUE(rows.closed(model.indexOf(dir)));
    }
};

} // namespace

// Rows published during a walk join the list where they are shown: below an
// open directory after everything it lists so far, nowhere below a closed one.
TEST_F(ShownRowsTest, RowsArriveWhereTheyAreShown)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    openDir(root);
    const NodeId a = model.tree().addDirectory(root, "A");
    model.tree().addFile(root, "f1", 1);
    const NodeId b = model.tree().addDirectory(a, "B");
    model.tree().addFile(b, "b1", 1);
    model.publish();
    EXPECT_EQ(listed(rows), (QStringList{"0 C:\\", "1 A", "1 f1"}));
    EXPECT_FALSE(rows.shown(b));
    EXPECT_EQ(rows.rowOf(b), -1);

    openDir(a);
    openDir(b);
    EXPECT_EQ(listed(rows), (QStringList{"0 C:\\", "1 A", "2 B", "3 b1", "1 f1"}));

    // More rows in an open directory, one closed, and the top.
    const NodeId b2 = model.tree().addFile(b, "b2", 1);
    const NodeId c = model.tree().addDirectory(a, "C");
    model.tree().addFile(c, "c1", 1);
    model.tree().addFile(root, "f2", 1);
    model.publish();
    EXPECT_EQ(listed(rows),
              (QStringList{"0 C:\\", "1 A", "2 B", "3 b1", "3 b2", "2 C", "1 f1", "1 f2"}));
    EXPECT_EQ(listed(rows), afresh());
    EXPECT_EQ(rows.rowOf(b2), 4);
    EXPECT_EQ(rows.depthOf(b2), 3);
    EXPECT_TRUE(rows.shown(c));
    EXPECT_EQ(rows.indexAt(5), model.indexOf(c));
    EXPECT_FALSE(rows.indexAt(8).isValid());
}

// Closing a directory takes its branch off the list; opening it again brings
// back what lies below, open directories included.
TEST_F(ShownRowsTest, ClosingAndOpeningABranchKeepsWhatIsOpenBelow)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId a = model.tree().addDirectory(root, "A");
    const NodeId b = model.tree().addDirectory(a, "B");
    const NodeId b1 = model.tree().addFile(b, "b1", 1);
    const NodeId a1 = model.tree().addFile(a, "a1", 1);
    model.tree().addFile(root, "last", 1);
    open = {root, a, b};
    model.publish();
    rows.rebuild();
    EXPECT_EQ(listed(rows), (QStringList{"0 C:\\", "1 A", "2 B", "3 b1", "2 a1", "1 last"}));
    (void)rows.takeListed();
    (void)rows.takeUnlisted();

    closeDir(a);
    EXPECT_EQ(listed(rows), (QStringList{"0 C:\\", "1 A", "1 last"}));
    EXPECT_TRUE(rows.takeUnlisted());
    EXPECT_FALSE(rows.shown(b1));
    EXPECT_FALSE(rows.shown(a1));
    EXPECT_EQ(rows.rowOf(b1), -1);

    openDir(a);
    EXPECT_EQ(listed(rows), afresh());
    EXPECT_EQ(rows.depthOf(b1), 3);
    const std::vector<NodeId> listedAgain = rows.takeListed();
    EXPECT_EQ(std::set<NodeId>(listedAgain.begin(), listedAgain.end()).count(b1), 1u);
    EXPECT_FALSE(rows.takeUnlisted());

    // A closed directory's branch stays off when its parent opens again.
    closeDir(b);
    closeDir(root);
    EXPECT_EQ(listed(rows), (QStringList{"0 C:\\"}));
    openDir(root);
    EXPECT_EQ(listed(rows), (QStringList{"0 C:\\", "1 A", "2 B", "2 a1", "1 last"}));
}

// Rows that arrive without word leave the list behind the model: it says so,
// and listing them again catches up.
TEST_F(ShownRowsTest, RowsChangedWithoutWordAreNoticed)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    open = {root};
    ShownRows quiet(isOpen());
    quiet.setModel(&model);
    quiet.rebuild();

    model.tree().addFile(root, "unseen", 1);
    model.publish();
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.tree().addFile(root, "told", 1);
    model.publish();
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_FALSE(quiet.rowsInserted(inserted[0][0].value<QModelIndex>(), inserted[0][1].toInt(),
                                    inserted[0][2].toInt()));
    quiet.rebuild();
    EXPECT_EQ(listed(quiet), (QStringList{"0 C:\\", "1 unseen", "1 told"}));
}

// A chain far deeper than any call stack could follow, every level open, is
// listed as it arrives and afresh, with each node's depth.
TEST_F(ShownRowsTest, AChainTwentyThousandDeepIsListedWithItsDepths)
{
    constexpr int depth = 20000;
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    open.insert(root);
    NodeId dir = root;
    for (int level = 1; level <= depth; ++level) {
        dir = model.tree().addDirectory(dir, "d");
        open.insert(dir);
    }
    const NodeId leaf = model.tree().addFile(dir, "leaf", 1);
    openDir(root);
    model.publish();

    ASSERT_EQ(rows.size(), depth + 2);
    EXPECT_EQ(rows.at(depth + 1), leaf);
    EXPECT_EQ(rows.depthOf(leaf), depth + 1);
    EXPECT_EQ(rows.rowOf(leaf), depth + 1);

    ShownRows fresh(isOpen());
    fresh.setModel(&model);
    fresh.rebuild();
    ASSERT_EQ(fresh.size(), rows.size());
    for (int row = 0; row < rows.size(); ++row)
        ASSERT_EQ(fresh.at(row), rows.at(row)) << row;
    EXPECT_EQ(fresh.depthOf(leaf), depth + 1);
}
