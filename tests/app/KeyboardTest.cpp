// The window used from the keyboard alone, over real runs.

#include "RunFixture.h"
#include "views/frmInfo.h"

#include <QClipboard>
#include <QStackedWidget>
#include <QTabBar>

namespace vastrel::tests {
namespace {

class Keyboard : public RunFixture {
protected:
    // The window over the sample tree on D:, shown and active.
    void activeOnSample()
    {
        sampleTree();
        machineOnTree();
        loadOnTree();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

// Alt+A starts a run (the About tab has another key). When the run ends the
// focus is on "&Analyze" again, not on "E&xit": a Space meant for the button
// starts the next run and never asks to exit.
TEST_F(Keyboard, AltAStartsARunAndTheFocusStaysOnAnalyze)
{
    activeOnSample();
    c().cmdGo->setFocus();
    QWidget *focusDuring = nullptr;
    windowPump.action = [&](long number) {
        if (number == 1)
            focusDuring = QApplication::focusWidget();
    };
    QTest::keyClick(window.get(), Qt::Key_A, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windowPump.count > 0; }));
    EXPECT_EQ(c().tabMain->currentIndex(), 0);
    expectIdle();
    expectFigures(expectedAll());
    EXPECT_EQ(focusDuring, c().cmdGo);
    EXPECT_EQ(QApplication::focusWidget(), c().cmdGo);

    const long yields = windowPump.count;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_GT(windowPump.count, yields);
    EXPECT_EQ(QApplication::focusWidget(), c().cmdGo);
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(exits.codes.empty());
}

// A tab's access key shows its page and puts the focus on the page's first
// control, wherever the focus was: on a button, on the tab bar, or on a
// control of another page.
TEST_F(Keyboard, ATabsAccessKeyFocusesItsFirstControlFromAnywhere)
{
    activeOnSample();
    struct Case {
        Qt::Key key;
        int tab;
        QWidget *first;
    };
    const Case cases[] = {{Qt::Key_D, 0, c().listDrives},
                          {Qt::Key_L, 1, c().treeFiles},
                          {Qt::Key_O, 2, c().chkInterrupt}};
    for (const Case &target : cases) {
        for (const Case &from : cases) {
            QWidget *const starts[] = {c().cmdGo, c().cmdOk, c().tabMain->tabBar(), from.first};
            for (QWidget *start : starts) {
                c().tabMain->setCurrentIndex(from.tab);
                start->setFocus();
                ASSERT_EQ(QApplication::focusWidget(), start);
                QTest::keyClick(window.get(), target.key, Qt::AltModifier);
                EXPECT_EQ(c().tabMain->currentIndex(), target.tab);
                EXPECT_EQ(QApplication::focusWidget(), target.first)
                    << "tab " << target.tab << " from " << start->objectName().toStdString()
                    << " on tab " << from.tab;
            }
        }
    }
    // The stack of pages carries the shown page's name.
    const auto *stack = c().tabMain->findChild<QStackedWidget *>();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->accessibleName(), "Options");
}

// In the tree, letters find a node and Return opens its File Info through the
// double-click's own handler; the window's first box takes the focus and Tab
// reaches every figure. Return with no node selected reports as a
// double-click beside the nodes does.
TEST_F(Keyboard, ReturnInTheTreeOpensFileInfoWithItsFirstBoxFocused)
{
    activeOnSample();
    clickGo();
    c().tabMain->setCurrentIndex(1);
    views::DirectoryTreeView *tree = c().treeFiles;
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Home);
    QTest::keyClick(tree, Qt::Key_Right); // opens the drive's node
    QTest::keyClicks(tree, QStringLiteral("bi"));
    ASSERT_EQ(tree->selectedNode(), nodeAt("BIG.ISO"));
    QTest::keyClick(tree, Qt::Key_Return);

    views::frmInfo *info = window->fileInfo();
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->txtName()->text(), "BIG.ISO");
    EXPECT_EQ(info->txtUsed()->text(), "366211 @ 1500000256 bytes");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == info->txtName(); }));
    for (QLineEdit *next : {info->txtPath(), info->txtSize(), info->txtUsed(), info->txtWasted()}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    EXPECT_TRUE(dialogs.shown.empty());

    tree->setCurrentIndex(QModelIndex());
    ASSERT_EQ(tree->selectedNode(), analysis::NoNode);
    QTest::keyClick(tree, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(dialogs.titles(), std::vector<QString>(3, QStringLiteral("treeFiles_DblClick")));
    EXPECT_TRUE(info->isVisible());
}

// "&Interruptible Search" reaches the walk's pump when the window starts and
// at once when it is switched, also in the middle of a walk.
TEST_F(Keyboard, InterruptibleSearchReachesThePumpAtOnce)
{
    sampleTree();
    machineOnTree();
    loadOnTree();
    EXPECT_TRUE(c().chkInterrupt->isChecked());
    EXPECT_TRUE(windowPump.interruptible);
    bool during = true;
    windowPump.action = [&](long number) {
        if (number == 3) {
            c().chkInterrupt->click();
            during = windowPump.interruptible;
        }
    };
    clickGo();
    EXPECT_FALSE(during);
    expectFigures(expectedAll());
    c().chkInterrupt->click();
    EXPECT_TRUE(windowPump.interruptible);
}

// Ctrl+C in the table copies it whole, headed by the drive it belongs to.
TEST_F(Keyboard, CopyingTheTableNamesTheDrive)
{
    activeOnSample();
    clickGo();
    c().listInfo->setFocus();
    QTest::keyClick(c().listInfo, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 9); // heading, captions, six rows, and the last line's end
    EXPECT_EQ(lines[0], "Samples (D:)");
    EXPECT_EQ(lines[1], "Cluster Size\tEquivalent Drives\tUnused Space\t% of Used");
    for (int row = 0; row < 6; ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << tableColumn(column)[row];
        EXPECT_EQ(lines[2 + row], cells.join(QLatin1Char('\t'))) << row;
    }
    EXPECT_TRUE(lines[8].isEmpty());
}

} // namespace
} // namespace vastrel::tests
