#include "views/DirectoryTreeView.h"

#include "views/model/DirectoryTreeModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

using vastrel::analysis::NodeId;
using vastrel::analysis::NoNode;
using vastrel::support::NumberFormat;
using vastrel::views::DirectoryTreeModel;
using vastrel::views::DirectoryTreeView;

namespace {

// A small tree view on screen (offscreen) over a model under the tester.
struct ViewFixture : ::testing::Test {
    DirectoryTreeModel model{NumberFormat(QLocale::c())};
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    DirectoryTreeView view;

    ViewFixture()
    {
        view.setTreeModel(&model);
        view.resize(240, 160);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    bool onScreen(NodeId node)
    {
        const QRect rect = view.visualRect(model.indexOf(node));
        return rect.isValid() && view.viewport()->rect().contains(rect.center());
    }
};

} // namespace

// Make-visible opens every directory above the node and scrolls to it, at
// the next publish; directories that were not asked for stay closed.
TEST_F(ViewFixture, MakeVisibleExpandsAncestorsAndScrolls)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId other = model.addDirectory(root, "OTHER");
    model.addFile(other, "X", 1);
    for (int i = 0; i < 60; ++i)
        model.addFile(root, "F" + std::to_string(i), 1);
    const NodeId a = model.addDirectory(root, "A");
    const NodeId b = model.addDirectory(a, "B");
    const NodeId deep = model.addFile(b, "DEEP.TXT", 5000);
    model.makeVisible(deep);
    model.publish();

    EXPECT_TRUE(view.isExpanded(model.indexOf(root)));
    EXPECT_TRUE(view.isExpanded(model.indexOf(a)));
    EXPECT_TRUE(view.isExpanded(model.indexOf(b)));
    EXPECT_FALSE(view.isExpanded(model.indexOf(other)));
    EXPECT_TRUE(onScreen(deep));
    EXPECT_FALSE(view.grab().isNull()); // paints lines and buttons at every depth

    // Without make-visible, new nodes appear but nothing opens or moves.
    const NodeId c = model.addDirectory(root, "C");
    const NodeId inC = model.addFile(c, "Y", 1);
    model.publish();
    EXPECT_FALSE(view.isExpanded(model.indexOf(c)));
    EXPECT_TRUE(model.indexOf(inC).isValid());
}

TEST_F(ViewFixture, DoubleClickReportsWithTheNodeSelected)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId file = model.addFile(root, "REPORT.TXT", 5000);
    model.makeVisible(file);
    model.publish();
    EXPECT_EQ(view.selectedNode(), NoNode);

    QSignalSpy clicked(&view, &DirectoryTreeView::treeDoubleClicked);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       view.visualRect(model.indexOf(file)).center());
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(view.selectedNode(), file);

    // On empty space too; the selection stays.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       QPoint(10, view.viewport()->height() - 5));
    EXPECT_EQ(clicked.size(), 2);
    EXPECT_EQ(view.selectedNode(), file);
}
