// The File Info window opened by double-clicks in the tree of a real run.

#include "RunFixture.h"
#include "views/frmInfo.h"

#include <QLabel>
#include <QScreen>

namespace vastrel::tests {
namespace {

class FileInfo : public RunFixture {
protected:
    // Shows the tree's tab and double-clicks the node of `path` ("" for the root).
    void doubleClick(const std::string &path)
    {
        c().tabMain->setCurrentIndex(1);
        const QModelIndex index = window->treeModel().indexOf(nodeAt(path));
        ASSERT_TRUE(index.isValid()) << path;
        c().treeFiles->scrollTo(index); // opens the folders above it
        const QRect rect = c().treeFiles->visualRect(index);
        ASSERT_TRUE(c().treeFiles->viewport()->rect().contains(rect.center())) << path;
        QTest::mouseDClick(c().treeFiles->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_EQ(c().treeFiles->selectedNode(), nodeAt(path));
    }
    // Name, Path, Size, # Clusters Used and Cluster space wasted, as shown.
    QStringList boxes() const
    {
        const views::frmInfo *info = window->fileInfo();
        return {info->txtName()->text(), info->txtPath()->text(), info->txtSize()->text(),
                info->txtUsed()->text(), info->txtWasted()->text()};
    }
    // Runs the sample tree on D: with the tree built.
    void runOnSample()
    {
        sampleTree();
        machineOnTree();
        loadOnTree();
        clickGo();
        ASSERT_EQ(window->treeModel().tree().nodeCount(), sizes.size() + 1);
    }
};

TEST_F(FileInfo, ADoubleClickOnAnEmptyTreeShowsNothing)
{
    sampleTree();
    machineOnTree();
    loadOnTree();
    c().tabMain->setCurrentIndex(1);
    QTest::mouseDClick(c().treeFiles->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(window->fileInfo(), nullptr);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileInfo, ShowsTheWholeNameTheFolderAndTheFiguresAtTheSelectedDrivesClusterSize)
{
    runOnSample();
    struct Case {
        std::string path;
        QStringList shown; // at D:'s 4 KB clusters
    };
    const Case cases[] = {
        {"DOCS/REPORT.TXT",
         {"REPORT.TXT", "D:\\DOCS\\", "5000 bytes", "2 @ 8192 bytes", "3192 bytes"}},
        {"DOCS/MY FILE.TXT",
         {"MY FILE.TXT", "D:\\DOCS\\", "4096 bytes", "1 @ 4096 bytes", "0 bytes"}},
        {"DOCS/back\\slash.txt",
         {"back\\slash.txt", "D:\\DOCS\\", "1 bytes", "1 @ 4096 bytes", "4095 bytes"}},
        {"DOCS/DEEP/ER/STILL/b.bin",
         {"b.bin", "D:\\DOCS\\DEEP\\ER\\STILL\\", "0 bytes", "0 @ 0 bytes", "0 bytes"}},
        {"BIG.ISO",
         {"BIG.ISO", "D:\\", "1500000123 bytes", "366211 @ 1500000256 bytes", "133 bytes"}},
        {"DOCS/DEEP", {"DEEP", "D:\\DOCS\\", "0 bytes", "0 @ 0 bytes", "0 bytes"}},
        {"", {"D:\\", "D:", "0 bytes", "0 @ 0 bytes", "0 bytes"}},
    };
    for (const Case &test : cases) {
        doubleClick(test.path);
        ASSERT_TRUE(window->fileInfo());
        EXPECT_TRUE(window->fileInfo()->isVisible()) << test.path;
        EXPECT_EQ(boxes(), test.shown) << test.path;
    }
    EXPECT_TRUE(dialogs.shown.empty());

    // Another fixed disk selected: the figures use its 32 KB clusters, while
    // the tree keeps the texts of the drive it was built on.
    c().tabMain->setCurrentIndex(0);
    clickDrive(1);
    ASSERT_EQ(window->selectedDrive(), 1);
    doubleClick("DOCS/REPORT.TXT");
    EXPECT_EQ(boxes(), (QStringList{"REPORT.TXT", "D:\\DOCS\\", "5000 bytes", "1 @ 32768 bytes",
                                    "27768 bytes"}));
    EXPECT_EQ(window->treeModel().text(nodeAt("DOCS/REPORT.TXT")), "REPORT.TXT     (4.9K / 3.1K)");

    // A disk of 512-byte clusters: exact figures, no division by zero.
    volumes.volumes[0].geometry = diskGeometry(512, 1000000);
    c().tabMain->setCurrentIndex(0);
    clickDrive(2);
    clickDrive(1);
    ASSERT_EQ(window->runState().driveClusterKB(), 0);
    doubleClick("DOCS/REPORT.TXT");
    EXPECT_EQ(boxes(), (QStringList{"REPORT.TXT", "D:\\DOCS\\", "5000 bytes", "10 @ 5120 bytes",
                                    "120 bytes"}));
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FileInfo, IsASmallModelessToolWindowThatStaysOnTopWhereItIs)
{
    runOnSample();
    doubleClick("DOCS/REPORT.TXT");
    views::frmInfo *info = window->fileInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->windowTitle(), "File Info");
    EXPECT_EQ(info->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(info->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(info->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(info->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(info->isModal());
    // 225 by 105, or wider where the font needs it: no label runs under its box.
    EXPECT_EQ(info->height(), 105);
    EXPECT_GE(info->width(), 225);
    EXPECT_EQ(info->minimumSize(), info->maximumSize());
    EXPECT_EQ(info->font(), window->font());
    const QList<QLabel *> labels = info->findChildren<QLabel *>();
    ASSERT_EQ(labels.size(), 5);
    for (const QLabel *label : labels) {
        ASSERT_TRUE(label->buddy()) << label->text().toStdString();
        EXPECT_LT(label->x() + label->sizeHint().width(), label->buddy()->x())
            << label->text().toStdString();
        EXPECT_LE(label->buddy()->geometry().right(), info->width());
    }
    EXPECT_EQ(info->pos(), QPoint(249, 125));
    // The long name shows from its start.
    EXPECT_EQ(info->txtName()->cursorPosition(), 0);

    // Moved by the user, it stays there through key presses and refills.
    info->move(300, 200);
    QTest::keyClick(info->txtName(), Qt::Key_A);
    QTest::keyClick(info, Qt::Key_Tab);
    EXPECT_TRUE(info->isVisible());
    EXPECT_EQ(info->pos(), QPoint(300, 200));
    EXPECT_EQ(info->txtName()->text(), "REPORT.TXT"); // read-only
    doubleClick("DOCS/MY FILE.TXT");
    EXPECT_EQ(info->pos(), QPoint(300, 200));
    EXPECT_EQ(info->txtName()->text(), "MY FILE.TXT");

    // Closed by the user, the next double-click shows it again.
    info->close();
    doubleClick("MEDIA/clip.mp4");
    EXPECT_TRUE(window->fileInfo()->isVisible());
    EXPECT_EQ(boxes()[3], "16 @ 65536 bytes");
}

// Every box shows its whole text from its start: the window widens for long
// figures and paths, up to two thirds of the screen, and keeps its 225 pixels
// where everything fits.
TEST_F(FileInfo, ShowsEveryFigureWholeFromItsStart)
{
    sampleTree();
    file("HUGE.BIN", std::int64_t{100} << 30); // 100 GiB, sparse
    const std::string longName(120, 'L');
    dir(longName);
    file(longName + "/x", 1);
    machineOnTree();
    loadOnTree();
    clickGo();
    const auto wholeFromStart = [&](QLineEdit *box) {
        EXPECT_EQ(box->cursorPosition(), 0) << box->objectName().toStdString();
        EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()), box->width())
            << box->objectName().toStdString();
    };

    doubleClick("EMPTY");
    views::frmInfo *info = window->fileInfo();
    ASSERT_TRUE(info);
    const int narrow = info->width();
    EXPECT_EQ(info->txtName()->width(), 107); // the boxes at their narrowest
    EXPECT_EQ(narrow, info->txtName()->x() + 107 + 2);

    doubleClick("HUGE.BIN");
    EXPECT_EQ(boxes(), (QStringList{"HUGE.BIN", "D:\\", "107374182400 bytes",
                                    "26214400 @ 107374182400 bytes", "0 bytes"}));
    EXPECT_GT(info->width(), narrow);
    for (QLineEdit *box :
         {info->txtName(), info->txtPath(), info->txtSize(), info->txtUsed(), info->txtWasted()})
        wholeFromStart(box);

    // A path longer than the screen allows shows from its start in a window
    // two thirds of the screen wide; the rest is read by moving in the box.
    doubleClick(longName + "/x");
    EXPECT_EQ(info->txtPath()->cursorPosition(), 0);
    EXPECT_LE(info->width(), info->screen()->availableGeometry().width() * 2 / 3);
    EXPECT_GT(info->width(), info->screen()->availableGeometry().width() / 2);
    EXPECT_EQ(info->txtPath()->width(), info->txtName()->width());

    doubleClick("EMPTY");
    EXPECT_EQ(info->width(), narrow);
}

TEST_F(FileInfo, WithNoNodeSelectedEachReadingStepReportsAndTheWindowStillShows)
{
    runOnSample();
    doubleClick("DOCS/REPORT.TXT");
    c().treeFiles->clearSelection();
    window->treeFiles_DblClick();
    EXPECT_EQ(dialogs.titles(), std::vector<QString>(3, QStringLiteral("treeFiles_DblClick")));
    // The name is emptied, the path keeps its text, the size reads 0.
    EXPECT_EQ(boxes(), (QStringList{"", "D:\\DOCS\\", "0 bytes", "0 @ 0 bytes", "0 bytes"}));
    EXPECT_TRUE(window->fileInfo()->isVisible());
}

TEST_F(FileInfo, ARunWithTheTreeOffClosesItAndARunWithTheTreeOnLeavesIt)
{
    runOnSample();
    doubleClick("DOCS/REPORT.TXT");
    const QStringList shown = boxes();

    // With the tree on, a new run leaves the window as it is.
    clickGo();
    ASSERT_TRUE(window->fileInfo()->isVisible());
    EXPECT_EQ(boxes(), shown);

    c().chkMakeTree->click();
    QString countAtStart = "unset";
    windowPump.count = 0;
    windowPump.action = [&](long number) {
        if (number == 1)
            countAtStart = c().txtNumFiles->text();
    };
    clickGo();
    EXPECT_FALSE(window->fileInfo()->isVisible());
    EXPECT_EQ(countAtStart, "");
    EXPECT_EQ(window->treeModel().tree().nodeCount(), 0u);
    EXPECT_EQ(c().treeFiles->model()->rowCount(), 0);
    expectFigures(expectedAll());

    // The empty tree opens nothing.
    c().tabMain->setCurrentIndex(1);
    QTest::mouseDClick(c().treeFiles->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_FALSE(window->fileInfo()->isVisible());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Real names with a newline and a right-to-left override: File Info shows
// them isolated with the controls visible, in the name and in the path.
TEST_F(FileInfo, NamesAndPathsShowIsolatedWithTheirControlsVisible)
{
    const std::string folder = "new\nline";
    const std::string file = "live\xe2\x80\xae.txt";
    dir(folder);
    this->file(folder + "/" + file, 5000);
    machineOnTree();
    loadOnTree();
    clickGo();
    ASSERT_TRUE(dialogs.shown.empty());
    doubleClick(folder + "/" + file);
    const QString folderShown = QStringLiteral("new") + QChar(0x240A) + QStringLiteral("line");
    const QString fileShown =
        QChar(0x2068) + QStringLiteral("live") + QChar(0x202E) + ".txt" + QChar(0x2069);
    EXPECT_EQ(boxes(), (QStringList{fileShown, "D:\\" + folderShown + "\\", "5000 bytes",
                                    "2 @ 8192 bytes", "3192 bytes"}));
    EXPECT_EQ(window->treeModel().text(nodeAt(folder + "/" + file)),
              fileShown + "     (4.9K / 3.1K)");
}

} // namespace
} // namespace vastrel::tests
