#include "views/DirectoryTreeView.h"

#include "views/model/DirectoryTreeModel.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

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
    // Lets the view measure every row listed, however many passes of the
    // event loop that takes, so the sideways range covers them all.
    void measureAllRows()
    {
        do
            QApplication::processEvents();
        while (view.measuringRows());
    }
    // The start of the node's text is in view.
    bool onScreen(NodeId node)
    {
        const QRect rect = view.visualRect(model.indexOf(node));
        return rect.isValid() &&
               view.viewport()->rect().contains(QPoint(rect.left() + 1, rect.center().y()));
    }
    // The rows the view shows, top to bottom.
    std::vector<NodeId> shownRows()
    {
        std::vector<NodeId> rows;
        for (QModelIndex at = model.index(0, 0);
             at.isValid() && rows.size() <= model.tree().nodeCount(); at = view.indexBelow(at))
            rows.push_back(model.nodeOf(at)); // bounded: a faulty list may loop
        return rows;
    }
    // The rows a tree with the view's expanded state must show.
    std::vector<NodeId> expectedRows()
    {
        std::vector<NodeId> rows;
        const auto visit = [&](auto &&self, const QModelIndex &parent) -> void {
            for (int row = 0; row < model.rowCount(parent); ++row) {
                const QModelIndex child = model.index(row, 0, parent);
                rows.push_back(model.nodeOf(child));
                if (view.isExpanded(child))
                    self(self, child);
            }
        };
        visit(visit, QModelIndex());
        return rows;
    }
    // The shown rows are the expected ones, and each on-screen row is hit
    // by a click on its own rectangle.
    void expectRowsConsistent()
    {
        const std::vector<NodeId> expected = expectedRows();
        ASSERT_EQ(shownRows(), expected);
        ASSERT_EQ(view.shownRowCount(), int(expected.size()));
        for (const NodeId node : expected) {
            if (onScreen(node)) {
                const QModelIndex index = model.indexOf(node);
                ASSERT_EQ(view.indexAt(view.visualRect(index).center()), index);
            }
        }
    }
};

} // namespace

// Make-visible opens every directory above the node and scrolls to it, at
// the next publish; directories that were not asked for stay closed.
TEST_F(ViewFixture, MakeVisibleExpandsAncestorsAndScrolls)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId other = model.tree().addDirectory(root, "OTHER");
    model.tree().addFile(other, "X", 1);
    for (int i = 0; i < 60; ++i)
        model.tree().addFile(root, "F" + std::to_string(i), 1);
    const NodeId a = model.tree().addDirectory(root, "A");
    const NodeId b = model.tree().addDirectory(a, "B");
    const NodeId deep = model.tree().addFile(b, "DEEP.TXT", 5000);
    model.makeVisible(deep);
    model.publish();

    EXPECT_TRUE(view.isExpanded(model.indexOf(root)));
    EXPECT_TRUE(view.isExpanded(model.indexOf(a)));
    EXPECT_TRUE(view.isExpanded(model.indexOf(b)));
    EXPECT_FALSE(view.isExpanded(model.indexOf(other)));
    EXPECT_TRUE(onScreen(deep));
    // Each row's lines and button are drawn left of its text, in the
    // colour halfway between text and base, at every depth.
    const QImage shot = view.viewport()->grab().toImage();
    const QColor text = view.palette().color(QPalette::Text);
    const QColor base = view.palette().color(QPalette::Base);
    const QRgb lineColour = qRgb((text.red() + base.red()) / 2, (text.green() + base.green()) / 2,
                                 (text.blue() + base.blue()) / 2);
    for (const NodeId node : {a, b}) {
        const QRect row = view.visualRect(model.indexOf(node));
        ASSERT_TRUE(row.isValid());
        int drawn = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = 0; x < row.left(); ++x)
                drawn += shot.pixel(x, y) == lineColour;
        EXPECT_GT(drawn, 0) << model.name(node).toStdString();
    }

    // Without make-visible, new nodes appear but nothing opens or moves.
    const NodeId c = model.tree().addDirectory(root, "C");
    const NodeId inC = model.tree().addFile(c, "Y", 1);
    model.publish();
    EXPECT_FALSE(view.isExpanded(model.indexOf(c)));
    EXPECT_TRUE(model.indexOf(inC).isValid());
}

TEST_F(ViewFixture, DoubleClickReportsWithTheNodeSelected)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId file = model.tree().addFile(root, "REPORT.TXT", 5000);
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

// A walk's shape: depth first, every node made visible as it is added, the
// rows published at irregular points. After every publish the view shows
// exactly the rows of the open tree, every directory that has rows is open
// and the newest node is on screen.
TEST_F(ViewFixture, RowsFollowAWalkWithEveryDirectoryOpen)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    model.makeVisible(root);
    unsigned seed = 7;
    const auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    int added = 0;
    NodeId last = root;
    const auto publish = [&] {
        model.publish();
        expectRowsConsistent();
        EXPECT_TRUE(onScreen(last)) << "node " << last;
    };
    const auto walk = [&](auto &&self, NodeId dir, int depth) -> void {
        const int entries = depth == 0 ? 12 : 1 + int(next(6));
        for (int i = 0; i < entries; ++i) {
            const bool isDir = depth < 4 && next(5) < 2;
            const std::string name = "E" + std::to_string(added++);
            last =
                isDir ? model.tree().addDirectory(dir, name) : model.tree().addFile(dir, name, 10);
            model.makeVisible(last);
            if (next(4) == 0)
                publish();
            if (isDir)
                self(self, last, depth + 1);
        }
    };
    walk(walk, root, 0);
    publish();
    ASSERT_GT(added, 40);

    for (NodeId node = 0; node < model.tree().nodeCount(); ++node) {
        const QModelIndex index = model.indexOf(node);
        EXPECT_EQ(view.isExpanded(index), model.rowCount(index) > 0) << "node " << node;
    }
}

// Closing and opening directories by hand, and rows that arrive under
// closed ones: the shown rows always match the open tree.
TEST_F(ViewFixture, ClosedDirectoriesHideTheirRowsUntilOpened)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId a = model.tree().addDirectory(root, "A");
    const NodeId b = model.tree().addDirectory(a, "B");
    model.tree().addFile(b, "B1", 1);
    const NodeId tail = model.tree().addFile(a, "A1", 1);
    const NodeId c = model.tree().addDirectory(root, "C");
    model.makeVisible(model.tree().addFile(c, "C1", 1));
    model.makeVisible(tail);
    model.makeVisible(model.tree().addFile(b, "B2", 1));
    model.publish();
    expectRowsConsistent();
    EXPECT_EQ(view.shownRowCount(), 8);

    struct Step {
        const char *what;
        std::function<void()> act;
        int rows;
    };
    const Step steps[] = {
        {"close A", [&] { view.collapse(model.indexOf(a)); }, 4},
        {"add under closed A and its open B",
         [&] {
             model.tree().addFile(a, "A2", 1);
             model.tree().addFile(b, "B3", 1);
             model.publish();
         },
         4},
        {"open A", [&] { view.expand(model.indexOf(a)); }, 10},
        {"close B", [&] { view.collapse(model.indexOf(b)); }, 7},
        {"add to open A, above C",
         [&] {
             model.tree().addFile(a, "A3", 1);
             model.publish();
         },
         8},
        {"a second drive after the open first",
         [&] {
             model.tree().addFile(model.addRoot(QStringLiteral("D:\\")), "D1", 1);
             model.publish();
         },
         9},
        {"close C:", [&] { view.collapse(model.indexOf(root)); }, 2},
        {"open C:", [&] { view.expand(model.indexOf(root)); }, 9},
        {"open B by its button",
         [&] {
             view.scrollTo(model.indexOf(b));
             const QRect text = view.visualRect(model.indexOf(b));
             QTest::mouseClick(
                 view.viewport(), Qt::LeftButton, {},
                 QPoint(text.left() - DirectoryTreeView::Indentation / 2, text.center().y()));
         },
         12},
        {"clear", [&] { model.clear(); }, 0},
        {"a new run",
         [&] {
             const NodeId again = model.addRoot(QStringLiteral("E:\\"));
             model.makeVisible(model.tree().addFile(again, "E1", 1));
             model.publish();
         },
         2},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        expectRowsConsistent();
        EXPECT_EQ(view.shownRowCount(), step.rows);
    }
    EXPECT_EQ(view.selectedNode(), NoNode); // the button selected nothing
}

// The keys move along the shown rows and open and close directories;
// scrolling to a row already in view leaves the view where it is.
TEST_F(ViewFixture, KeysAndScrollingFollowTheShownRows)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId dir = model.tree().addDirectory(root, "DIR");
    const NodeId inside = model.tree().addFile(dir, "IN", 1);
    const NodeId first = model.tree().addFile(root, "F0", 1);
    NodeId file = first;
    for (int i = 1; i < 40; ++i)
        file = model.tree().addFile(root, "F" + std::to_string(i), 1);
    model.makeVisible(file);
    model.publish();
    ASSERT_TRUE(onScreen(file));
    const int bottom = view.verticalScrollBar()->value();
    EXPECT_GT(bottom, 0);
    view.scrollTo(model.indexOf(file));
    EXPECT_EQ(view.verticalScrollBar()->value(), bottom);

    view.setFocus();
    view.setCurrentIndex(model.indexOf(root));
    EXPECT_TRUE(onScreen(root));
    struct Case {
        Qt::Key key;
        NodeId current;
        bool dirOpen;
    };
    const Case cases[] = {
        {Qt::Key_Down, dir, false}, {Qt::Key_Right, dir, true},  {Qt::Key_Right, inside, true},
        {Qt::Key_Left, dir, true},  {Qt::Key_Left, dir, false},  {Qt::Key_Down, first, false},
        {Qt::Key_End, file, false}, {Qt::Key_Home, root, false},
    };
    for (const Case &c : cases) {
        QTest::keyClick(&view, c.key);
        EXPECT_EQ(model.nodeOf(view.currentIndex()), c.current) << "key " << c.key;
        EXPECT_EQ(view.isExpanded(model.indexOf(dir)), c.dirOpen) << "key " << c.key;
        EXPECT_TRUE(onScreen(c.current)) << "key " << c.key;
    }
    expectRowsConsistent();
}

// A chain of folders 300 deep with a long-named file at the bottom: the view
// scrolls sideways as far as that row reaches, and there the file's text and
// figures are drawn, not a blank row.
TEST_F(ViewFixture, ScrollsSidewaysToTheWidestRowAndDrawsItAtAnyDepth)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    NodeId dir = root;
    for (int level = 0; level < 300; ++level)
        dir = model.tree().addDirectory(dir, "d" + std::to_string(level));
    const NodeId deep = model.tree().addFile(dir, "the deepest file of them all.txt", 1234567);
    model.makeVisible(deep);
    model.publish();
    measureAllRows();

    QScrollBar *side = view.horizontalScrollBar();
    EXPECT_EQ(view.depthOfNode(deep), 301);
    EXPECT_GE(view.widestRow(), 302 * DirectoryTreeView::Indentation);
    EXPECT_EQ(side->maximum(), view.widestRow() - view.viewport()->width());
    EXPECT_TRUE(onScreen(deep));

    // Scrolled to the end, the end of the text, where the figures stand, is in
    // view and has ink on it.
    side->setValue(side->maximum());
    const QRect text = view.visualRect(model.indexOf(deep));
    ASSERT_TRUE(text.isValid());
    const int end = text.left() + view.fontMetrics().horizontalAdvance(model.text(deep));
    EXPECT_LE(end, view.viewport()->width());
    EXPECT_GT(end, view.viewport()->width() - 3 * DirectoryTreeView::Indentation);
    const QImage drawn = view.viewport()->grab().toImage();
    const QColor background = view.palette().color(QPalette::Base);
    const qreal scale = drawn.devicePixelRatio();
    int ink = 0;
    for (int x = std::max(0, end - 40); x < end; ++x)
        for (int y = text.top(); y <= text.bottom(); ++y)
            ink += drawn.pixelColor(int(x * scale), int(y * scale)) != background;
    EXPECT_GT(ink, 10);

    // Closing the chain's top leaves nothing wide to scroll to.
    view.collapse(model.indexOf(root));
    QApplication::processEvents();
    EXPECT_EQ(side->maximum(), 0);
}

// Return and Enter ask for File Info as a double-click does, with the node
// under the cursor selected.
TEST_F(ViewFixture, ReturnAndEnterOpenTheCurrentNode)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId file = model.tree().addFile(root, "REPORT.TXT", 5000);
    model.makeVisible(file);
    model.publish();
    view.setFocus();
    QSignalSpy asked(&view, &DirectoryTreeView::treeDoubleClicked);

    view.selectionModel()->setCurrentIndex(model.indexOf(file), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(view.selectedNode(), NoNode);
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(view.selectedNode(), file);
    QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(asked.size(), 2);
}

// Letters typed jump to the next shown node whose name starts with them,
// case ignored, round from the end; the same letter again moves on, more
// letters in quick succession narrow the search.
TEST_F(ViewFixture, TypedLettersJumpToTheNextNodeStartingWithThem)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId docs = model.tree().addDirectory(root, "Docs");
    const NodeId beta = model.tree().addFile(docs, "beta.txt", 1);
    const NodeId bravo = model.tree().addFile(root, "BRAVO.TXT", 1);
    const NodeId hidden = model.tree().addDirectory(root, "closed");
    model.tree().addFile(hidden, "bz", 1);
    const NodeId bell = model.tree().addFile(root, "bell", 1);
    // Shown set apart by isolates, found by its own first letter.
    const NodeId shalom = model.tree().addFile(root, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d.txt", 1);
    model.makeVisible(beta);
    model.publish();
    view.setFocus();
    view.setCurrentIndex(model.indexOf(root));

    // The letters come by a clock of the test's: a step comes just within the
    // keyboard input interval of the one before, or just after it.
    qint64 now = 0;
    view.setTypeAheadClock([&] { return now; });
    const int interval = QApplication::keyboardInputInterval();
    struct Step {
        const char *typed;
        bool pause; // the interval passes before the step
        NodeId current;
    };
    const Step steps[] =
        {
            {"b", false, beta},  {"b", false, bravo},
            {"b", false, bell},  {"b", false, beta},
            {"d", true, docs},   {"b", true, beta},
            {"r", false, bravo}, // "br", begun in the step before
            {"br", true, bravo}, {"c", true, hidden},
            {"bz", true, bell}, // "bz" lies in a closed folder
            {"x", true, bell},   {"\xd7\xa9", true, shalom},
        };
    for (const Step &step : steps) {
        now += step.pause ? interval + 1 : interval;
        for (const QChar letter : QString::fromUtf8(step.typed)) {
            // A key event that carries its text, as a keyboard layout sends it
            // (QTest types only ASCII).
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(&view, &press);
        }
        EXPECT_EQ(model.nodeOf(view.currentIndex()), step.current) << step.typed;
    }
    EXPECT_EQ(view.selectedNode(), shalom);
}

// A chain 5,000 folders deep, made visible node by node as a walk with
// auto-expand does and published at irregular points: every folder is open
// and the deepest node is on screen.
TEST_F(ViewFixture, FollowsAVeryDeepChain)
{
    NodeId dir = model.addRoot(QStringLiteral("C:\\"));
    model.makeVisible(dir);
    for (int level = 0; level < 5000; ++level) {
        dir = model.tree().addDirectory(dir, "d" + std::to_string(level));
        model.makeVisible(dir);
        if (level % 97 == 0)
            model.publish();
    }
    model.publish();
    EXPECT_EQ(view.shownRowCount(), 5001);
    EXPECT_EQ(view.rowOfNode(dir), 5000);
    EXPECT_TRUE(onScreen(dir));
    for (NodeId node = 0; node + 1 < model.tree().nodeCount(); ++node)
        ASSERT_TRUE(view.isExpanded(model.indexOf(node))) << node;
}
namespace {

// A delegate that records, for each row it draws, the room the style gives
// its text (with less, the style cuts the text short with an ellipsis), the
// room the text needs, and where the whole text would end.
class TextRoomDelegate : public QStyledItemDelegate {
public:
    struct Drawn {
        qreal room = 0;
        qreal needed = 0;
        qreal end = 0;
    };
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QStyle *style = item.widget->style();
        const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
        const int margin =
            style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, item.widget) + 1;
        const qreal needed = QFontMetricsF(item.font).horizontalAdvance(item.text);
        drawn[index.internalId()] = {qreal(text.width() - 2 * margin), needed,
                                     text.left() + margin + needed};
        QStyledItemDelegate::paint(painter, option, index);
    }
    mutable QHash<quintptr, Drawn> drawn;
};

} // namespace

// A chain 5,003 folders deep with a file at the bottom, in fonts whose
// characters have fractional widths: scrolled sideways to the end, or there
// by Right, the deepest row is drawn whole, its figures to the last
// character inside the view and not cut short.
TEST_F(ViewFixture, TheDeepestRowIsReadToItsEnd)
{
    TextRoomDelegate delegate;
    view.setItemDelegate(&delegate);
    QScrollBar *side = view.horizontalScrollBar();
    for (const qreal points : {8.0, 9.5, 10.5, 13.0}) {
        SCOPED_TRACE(points);
        QFont font = view.font();
        font.setPointSizeF(points);
        font.setHintingPreference(QFont::PreferNoHinting);
        view.setFont(font);
        model.clear();
        model.setClusterBytes(4096);
        NodeId dir = model.addRoot(QStringLiteral("C:\\"));
        for (int level = 0; level < 5002; ++level)
            dir = model.tree().addDirectory(dir, "d" + std::to_string(level));
        const NodeId deep = model.tree().addFile(dir, "f", 40);
        model.makeVisible(deep);
        model.publish();
        measureAllRows();
        ASSERT_EQ(view.depthOfNode(deep), 5003);

        for (const bool byKey : {false, true}) {
            side->setValue(0);
            if (byKey) {
                view.setFocus();
                view.setCurrentIndex(model.indexOf(deep));
                for (int press = 0; press < 20'000 && side->value() < side->maximum(); ++press)
                    QTest::keyClick(&view, Qt::Key_Right);
            } else {
                side->setValue(side->maximum());
            }
            ASSERT_EQ(side->value(), side->maximum());
            delegate.drawn.clear();
            view.viewport()->repaint();
            ASSERT_TRUE(delegate.drawn.contains(deep));
            const TextRoomDelegate::Drawn drawn = delegate.drawn.value(deep);
            EXPECT_GE(drawn.room, drawn.needed) << byKey;
            EXPECT_LE(drawn.end, view.viewport()->width()) << byKey;
        }
    }
}

// expandAll(), expandToDepth() and collapseAll() set the expanded state of
// every directory that holds rows, at once and without a signal for each,
// and the shown rows follow; indexBelow() and indexAbove() step through them
// both ways, and Plus and Minus open and close the current folder.
TEST_F(ViewFixture, ExpandsAllToADepthOrNoneAndStepsThroughTheRows)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId a = model.tree().addDirectory(root, "A");
    const NodeId b = model.tree().addDirectory(a, "B");
    const NodeId c = model.tree().addDirectory(b, "C");
    const NodeId leaf = model.tree().addFile(c, "leaf", 1);
    const NodeId top = model.tree().addFile(root, "top", 1);
    const NodeId empty = model.tree().addDirectory(root, "EMPTY");
    model.publish();
    QSignalSpy opened(&view, &DirectoryTreeView::expanded);
    QSignalSpy closed(&view, &DirectoryTreeView::collapsed);

    struct Step {
        std::function<void()> act;
        std::vector<NodeId> rows;
    };
    const Step steps[] = {
        {[&] { view.expandAll(); }, {root, a, b, c, leaf, top, empty}},
        {[&] { view.expandToDepth(1); }, {root, a, b, top, empty}},
        {[&] { view.expandToDepth(0); }, {root, a, top, empty}},
        {[&] { view.collapseAll(); }, {root}},
        {[&] { view.expandToDepth(2); }, {root, a, b, c, top, empty}},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].act();
        ASSERT_EQ(shownRows(), steps[i].rows);
        expectRowsConsistent();
        std::vector<NodeId> upwards;
        for (QModelIndex at = model.indexOf(steps[i].rows.back());
             at.isValid() && upwards.size() <= model.tree().nodeCount(); at = view.indexAbove(at))
            upwards.push_back(model.nodeOf(at));
        EXPECT_EQ(upwards, std::vector<NodeId>(steps[i].rows.rbegin(), steps[i].rows.rend()));
        EXPECT_FALSE(view.indexBelow(model.indexOf(steps[i].rows.back())).isValid());
    }
    EXPECT_FALSE(view.isExpanded(model.indexOf(empty))); // nothing to show
    EXPECT_EQ(opened.size() + closed.size(), 0);

    view.setFocus();
    view.setCurrentIndex(model.indexOf(c));
    QTest::keyClick(&view, Qt::Key_Plus);
    EXPECT_TRUE(view.isExpanded(model.indexOf(c)));
    EXPECT_EQ(view.rowOfNode(leaf), 4);
    QTest::keyClick(&view, Qt::Key_Minus);
    EXPECT_FALSE(view.isExpanded(model.indexOf(c)));
    EXPECT_EQ(view.rowOfNode(leaf), -1);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(closed.size(), 1);
}
