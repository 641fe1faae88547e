// The directory tree as a screen reader sees it, through QAccessible.

#include "views/DirectoryTreeAccessible.h"

#include "views/DirectoryTreeView.h"
#include "views/TreeAccessibleReports.h"
#include "views/model/DirectoryTreeModel.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using vastrel::analysis::NodeId;
using vastrel::support::NumberFormat;
using vastrel::views::DirectoryTreeModel;
using vastrel::views::DirectoryTreeView;

namespace {

// Records what the view reports to screen readers: each event's kind and
// the name of the row it is about, found through QAccessible.
class EventRecorder {
public:
    struct Event {
        QAccessible::Event type;
        QString name;
    };
    static inline std::vector<Event> events;
    static inline const QObject *watched = nullptr;

    explicit EventRecorder(const QObject *object)
    {
        events.clear();
        watched = object;
        m_previous = vastrel::views::setAccessibleReporter(&record);
    }
    ~EventRecorder() { vastrel::views::setAccessibleReporter(m_previous); }
    // The names of the rows that events of `type` were about, in order.
    static QStringList names(QAccessible::Event type)
    {
        QStringList found;
        for (const Event &event : events)
            if (event.type == type)
                found << event.name;
        return found;
    }

private:
    static void record(QAccessibleEvent *event)
    {
        if (event->object() != watched || event->child() < 0)
            return;
        QAccessibleInterface *row = event->accessibleInterface();
        events.push_back({event->type(), row ? row->text(QAccessible::Name) : QString()});
    }
    vastrel::views::AccessibleReporter m_previous = nullptr;
};

struct AccessibleTree : ::testing::Test {
    // The program installs the tree's accessible interface before its window.
    const bool installed = (vastrel::views::installTreeAccessibility(), true);
    DirectoryTreeModel model{NumberFormat(QLocale::c())};
    DirectoryTreeView view;

    AccessibleTree()
    {
        view.setTreeModel(&model);
        view.setAccessibleName(QStringLiteral("Directory Tree"));
        view.resize(240, 160);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QAccessibleInterface *tree() { return QAccessible::queryAccessibleInterface(&view); }
    QAccessibleTableInterface *table() { return tree()->tableInterface(); }
    QString rowName(int row)
    {
        QAccessibleInterface *cell = table()->cellAt(row, 0);
        return cell ? cell->text(QAccessible::Name) : QString();
    }
};

} // namespace

// The tree reports the rows the view shows, as many as it shows, each with
// its node's text, its level and whether it is open; closing a folder takes
// its rows away, and a row's interface follows its node when rows arrive
// above it.
TEST_F(AccessibleTree, ReportsTheShownRowsWithTextLevelAndState)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId docs = model.tree().addDirectory(root, "DOCS");
    const NodeId report = model.tree().addFile(docs, "REPORT.TXT", 5000);
    NodeId last = report;
    for (int i = 0; i < 200; ++i)
        last = model.tree().addFile(root, "F" + std::to_string(i), 1);
    model.setClusterBytes(2048);
    model.makeVisible(report);
    model.makeVisible(last);
    model.publish();

    QAccessibleInterface *face = tree();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Tree);
    EXPECT_EQ(face->text(QAccessible::Name), "Directory Tree");
    ASSERT_NE(table(), nullptr);
    EXPECT_EQ(table()->rowCount(), 203);
    EXPECT_EQ(table()->rowCount(), view.shownRowCount());
    EXPECT_EQ(face->childCount(), 203);
    EXPECT_EQ(table()->columnCount(), 1);
    EXPECT_EQ(rowName(0), "C:\\");
    EXPECT_EQ(rowName(2), "REPORT.TXT     (4.9K / 1.1K)");
    EXPECT_EQ(rowName(202), "F199     (0.0K / 2.0K)");
    EXPECT_EQ(table()->cellAt(203, 0), nullptr);

    QAccessibleInterface *folder = table()->cellAt(1, 0);
    QAccessibleInterface *file = table()->cellAt(2, 0);
    EXPECT_EQ(folder->role(), QAccessible::TreeItem);
    EXPECT_EQ(folder->parent(), face);
    EXPECT_EQ(face->indexOfChild(file), 2);
    EXPECT_EQ(file->tableCellInterface()->rowIndex(), 2);
    EXPECT_EQ(table()->cellAt(0, 0)->text(QAccessible::Description), "Level 1");
    EXPECT_EQ(folder->text(QAccessible::Description), "Level 2");
    EXPECT_EQ(file->text(QAccessible::Description), "Level 3");
    EXPECT_TRUE(folder->state().expandable);
    EXPECT_TRUE(folder->state().expanded);
    EXPECT_FALSE(file->state().expandable);
    EXPECT_FALSE(table()->cellAt(202, 0)->state().offscreen); // scrolled to
    EXPECT_TRUE(table()->cellAt(0, 0)->state().offscreen);

    // Rows arriving above a row leave its interface naming the same node.
    model.tree().addFile(docs, "NEW.TXT", 1);
    model.publish();
    EXPECT_EQ(table()->rowCount(), 204);
    EXPECT_EQ(file->text(QAccessible::Name), "REPORT.TXT     (4.9K / 1.1K)");
    EXPECT_EQ(file->tableCellInterface()->rowIndex(), 2);
    EXPECT_EQ(face->indexOfChild(table()->cellAt(3, 0)), 3);

    // Closing DOCS through the row's own action takes its two rows away.
    folder->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(view.isExpanded(model.indexOf(docs)));
    EXPECT_TRUE(folder->state().collapsed);
    EXPECT_EQ(table()->rowCount(), 202);
    EXPECT_EQ(rowName(2), "F0     (0.0K / 2.0K)");
    EXPECT_EQ(file->tableCellInterface()->rowIndex(), -1);

    // A new run's tree: the old rows' interfaces are no longer valid.
    model.clear();
    EXPECT_FALSE(file->isValid());
    EXPECT_EQ(table()->rowCount(), 0);
}

// Moving the cursor with the keys reports the row it reaches to screen
// readers (focus and selection), as selecting through the table does.
TEST_F(AccessibleTree, ReportsTheCursorAsItMoves)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId a = model.tree().addFile(root, "A.TXT", 1);
    model.tree().addFile(root, "B.TXT", 1);
    model.setClusterBytes(1024);
    model.makeVisible(a);
    model.publish();
    view.setFocus();
    view.setCurrentIndex(model.indexOf(root));

    EventRecorder recorder(&view);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(EventRecorder::names(QAccessible::Focus),
              (QStringList{"A.TXT     (0.0K / 1.0K)", "B.TXT     (0.0K / 1.0K)"}));
    EXPECT_EQ(EventRecorder::names(QAccessible::Selection),
              (QStringList{"A.TXT     (0.0K / 1.0K)", "B.TXT     (0.0K / 1.0K)"}));
    EXPECT_TRUE(table()->cellAt(2, 0)->state().focused);
    EXPECT_TRUE(table()->cellAt(2, 0)->state().selected);
    EXPECT_EQ(table()->selectedRows(), QList<int>{2});
    EXPECT_EQ(tree()->focusChild(), table()->cellAt(2, 0));

    EventRecorder::events.clear();
    EXPECT_TRUE(table()->selectRow(1));
    EXPECT_EQ(view.selectedNode(), a);
    EXPECT_EQ(EventRecorder::names(QAccessible::Selection), QStringList{"A.TXT     (0.0K / 1.0K)"});
}

// Opening or closing the folder with the cursor is told as a change of its
// row's state, so a screen reader says it; folders that a walk opens (not
// the user's cursor) tell nothing.
TEST_F(AccessibleTree, ReportsTheCursorsFolderOpeningAndClosingOnly)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId docs = model.tree().addDirectory(root, "DOCS");
    model.tree().addFile(docs, "A.TXT", 1);
    const NodeId music = model.tree().addDirectory(root, "MUSIC");
    const NodeId song = model.tree().addFile(music, "SONG.MP3", 1);
    model.setClusterBytes(1024);
    model.publish();
    view.expand(model.indexOf(root));
    view.setFocus();
    view.setCurrentIndex(model.indexOf(docs));

    EventRecorder recorder(&view);
    QTest::keyClick(&view, Qt::Key_Right);
    ASSERT_TRUE(view.isExpanded(model.indexOf(docs)));
    QTest::keyClick(&view, Qt::Key_Left);
    ASSERT_FALSE(view.isExpanded(model.indexOf(docs)));
    EXPECT_EQ(EventRecorder::names(QAccessible::StateChanged), (QStringList{"DOCS", "DOCS"}));

    EventRecorder::events.clear();
    model.makeVisible(song); // as a walk with auto-expand does
    model.publish();
    ASSERT_TRUE(view.isExpanded(model.indexOf(music)));
    EXPECT_TRUE(EventRecorder::names(QAccessible::StateChanged).isEmpty());
}
