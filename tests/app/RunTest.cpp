// Whole runs of "&Analyze" over a real tree: the window while it runs, the
// figures at the end, stops, closing during a run and options changed mid-run.

#include "RunFixture.h"
#include "platform/ThreadedDirectoryListing.h"
#include "support/Failure.h"
#include "tests/doubles/Listings.h"

#include <QAccessible>
#include <QCursor>
#include <map>

namespace vastrel::tests {
namespace {

using platform::Answer;

const QString stopQuestion =
    QStringLiteral("If you interrupt, only the current files will be used for analysis!\r\n"
                   "Are you sure you want to do this?");

// The window as the first yield of a run finds it.
struct RunningView {
    bool seen = false;
    QString go, count, used, status, announced, tableCaption, countCaption, usedCaption;
    QStringList values; // every value cell of the table
    bool makeTreeEnabled = true;
    bool analyzing = false;
    bool hourglass = false;
    int driveAfterClick = 0;
};

class FullRun : public RunFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(FullRun, ShowsEveryEntrysFiguresAndComesBackToIdle)
{
    const bool makeTree = GetParam();
    sampleTree();
    machineOnTree();
    loadOnTree();
    if (!makeTree)
        c().chkMakeTree->click();
    ASSERT_EQ(c().chkMakeTree->isChecked(), makeTree);

    RunningView view;
    windowPump.action = [&](long) {
        if (view.seen)
            return;
        view.seen = true;
        view.go = c().cmdGo->text();
        view.count = c().txtNumFiles->text();
        view.used = c().txtSize->text();
        view.status = status();
        view.announced = c().statusBar->announced();
        view.tableCaption = c().lbllistInfo->text();
        view.countCaption = c().lblNumFiles->text();
        view.usedCaption = c().lblSpaceUsed->text();
        for (int column = 1; column <= 3; ++column)
            view.values << tableColumn(column);
        view.makeTreeEnabled = c().chkMakeTree->isEnabled();
        view.analyzing = window->runState().analyzing();
        view.hourglass = QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        clickDrive(1); // ignored while the run goes on
        view.driveAfterClick = window->selectedDrive();
    };
    clickGo();

    ASSERT_TRUE(view.seen);
    EXPECT_EQ(view.go, "&Stop Analysis...");
    EXPECT_EQ(view.count, makeTree ? "1" : ""); // the tree's one node, until the first tick
    EXPECT_EQ(view.used, "");
    EXPECT_EQ(view.status, "Reading file information...");
    EXPECT_EQ(view.announced, "Reading file information...");
    EXPECT_EQ(view.tableCaption, "Approximate Unused Cluster Space:");
    EXPECT_EQ(view.countCaption, "Number of files:");
    EXPECT_EQ(view.usedCaption, "Space used:");
    EXPECT_EQ(view.values, QStringList(18, QString()));
    EXPECT_FALSE(view.makeTreeEnabled);
    EXPECT_TRUE(view.analyzing);
    EXPECT_TRUE(view.hourglass);
    EXPECT_EQ(view.driveAfterClick, 2);

    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();
    EXPECT_EQ(window->selectedDrive(), 2);
    EXPECT_EQ(window->runState().driveIndex(), 2);
    expectFigures(expectedAll());
    EXPECT_EQ(c().lbllistInfo->text(), "Approximate Unused Cluster Space:");
    EXPECT_EQ(window->lastResult(2)->figures.unreadableFolders, 0u);
    EXPECT_TRUE(c().txtSize->toolTip().isEmpty());
    // A screen reader hears the end, with the figures, from a notification.
    EXPECT_EQ(c().statusBar->announced(),
              "Ready. " + c().txtNumFiles->text() + " files, " + c().txtSize->text() + " used");
    // Each announcement is a notification of its own, which keeps its text
    // until the one after next: a screen reader late to the start still
    // reads the start.
    QStringList shown;
    for (QWidget *notice : c().statusBar->findChildren<QWidget *>("notice")) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(notice)->role(), QAccessible::Notification);
        if (notice->isVisible())
            shown << notice->accessibleName();
    }
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"Reading file information...", c().statusBar->announced()}));

    const views::DirectoryTreeModel &model = window->treeModel();
    if (!makeTree) {
        EXPECT_EQ(model.tree().nodeCount(), 0u);
        EXPECT_EQ(c().treeFiles->model()->rowCount(), 0);
        return;
    }
    // One node per entry, each directory's before what it holds.
    std::set<std::string> all;
    for (const auto &entry : sizes)
        all.insert(entry.first);
    EXPECT_EQ(treePaths(), all);
    for (analysis::NodeId node = 1; node < model.tree().nodeCount(); ++node)
        EXPECT_LT(model.tree().parentNode(node), node);
    EXPECT_EQ(model.text(nodeAt("DOCS/REPORT.TXT")), "REPORT.TXT     (4.9K / 3.1K)");
    EXPECT_EQ(model.text(nodeAt("DOCS/DEEP/ER/STILL/b.bin")), "b.bin     (0.0K / 0.0K)");
    EXPECT_EQ(model.text(nodeAt("DOCS")), "DOCS");
    const QModelIndex root = c().treeFiles->model()->index(0, 0);
    EXPECT_EQ(root.data().toString(), "D:\\");
    EXPECT_EQ(c().treeFiles->model()->rowCount(root), 5); // every entry at the top, published
}

INSTANTIATE_TEST_SUITE_P(Tree, FullRun, ::testing::Values(true, false),
                         [](const auto &info) { return info.param ? "TreeOn" : "TreeOff"; });

struct StopCase {
    const char *name;
    std::vector<Answer> answers; // to the stop questions asked at one yield, in turn
};

class Stop : public RunFixture, public ::testing::WithParamInterface<StopCase> {};

// The stop is clicked at the first node three folders down (in DOCS/DEEP/ER);
// a second click in the same yield finds the run stopping and asks again.
TEST_P(Stop, YesEndsTheRunWithTheEntriesReadAndNoOrCancelLetItGoOn)
{
    const std::vector<Answer> &answers = GetParam().answers;
    const bool stops = answers.front() == Answer::Yes;
    sampleTree();
    machineOnTree();
    loadOnTree();

    std::int64_t countAtStop = -1;
    int driveAfter = 0;
    bool hourglassAfter = false, makeTreeEnabledAfter = false, flagAfter = false;
    QString goAfter, tableCaptionAfter;
    windowPump.action = [&](long) {
        const views::DirectoryTreeModel &model = window->treeModel();
        if (countAtStop >= 0 || model.tree().nodeCount() == 0 ||
            depthOf(model.tree().nodeCount() - 1) < 4)
            return;
        countAtStop = window->runState().fileCount();
        for (const Answer answer : answers) {
            dialogs.answers.push_back(answer);
            clickGo();
        }
        hourglassAfter = QApplication::overrideCursor() &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        makeTreeEnabledAfter = c().chkMakeTree->isEnabled();
        flagAfter = window->runState().stopRequested();
        goAfter = c().cmdGo->text();
        tableCaptionAfter = c().lbllistInfo->text();
        clickDrive(1); // ignored while stopping as while running
        driveAfter = window->selectedDrive();
    };
    clickGo();

    ASSERT_GE(countAtStop, 4);
    ASSERT_EQ(dialogs.shown.size(), answers.size());
    for (const ScriptedDialogs::Box &box : dialogs.shown) {
        EXPECT_TRUE(box.question);
        EXPECT_EQ(box.text, stopQuestion);
        EXPECT_EQ(box.title, "Pausewell");
    }
    // After the last answer: the pointer is the hourglass again unless it was Yes.
    EXPECT_EQ(hourglassAfter, answers.back() != Answer::Yes);
    EXPECT_EQ(flagAfter, stops);
    EXPECT_EQ(driveAfter, 2);
    EXPECT_EQ(makeTreeEnabledAfter, stops);
    EXPECT_EQ(goAfter, stops ? "&Analyze" : "&Stop Analysis...");
    EXPECT_EQ(tableCaptionAfter, stops ? "Approximate Unused Cluster Space for Tested Files:"
                                       : "Approximate Unused Cluster Space:");
    expectIdle();

    if (!stops) {
        expectFigures(expectedAll());
        EXPECT_EQ(c().lblNumFiles->text(), "Number of files:");
        return;
    }
    // Nothing is counted once the stop is confirmed; the tree holds exactly
    // the entries read, and the figures are theirs.
    EXPECT_EQ(window->runState().fileCount(), countAtStop);
    const std::set<std::string> read = treePaths();
    EXPECT_EQ(std::int64_t(read.size()), countAtStop);
    EXPECT_LT(read.size(), sizes.size());
    expectFigures(expectedFor(read));
    EXPECT_EQ(c().lbllistInfo->text(), "Approximate Unused Cluster Space for Tested Files:");
    EXPECT_EQ(c().lblNumFiles->text(), "Number of files read:");
    EXPECT_EQ(c().lblSpaceUsed->text(), "Space used for read files:");
    EXPECT_EQ(c().statusBar->announced(),
              "Ready. " + c().txtNumFiles->text() + " files, " + c().txtSize->text() + " used");

    // The next run starts with the short captions again.
    dialogs.shown.clear();
    windowPump.action = nullptr;
    clickGo();
    EXPECT_EQ(c().lblNumFiles->text(), "Number of files:");
    expectFigures(expectedAll());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Stop,
    ::testing::Values(StopCase{"Yes", {Answer::Yes}}, StopCase{"No", {Answer::No}},
                      StopCase{"Cancel", {Answer::Cancel}},
                      StopCase{"YesThenNoWhileStopping", {Answer::Yes, Answer::No}},
                      StopCase{"YesThenYesWhileStopping", {Answer::Yes, Answer::Yes}}),
    [](const auto &info) { return std::string(info.param.name); });

class CloseDuringRun : public RunFixture, public ::testing::WithParamInterface<Answer> {};

TEST_P(CloseDuringRun, YesEndsTheProgramAndNoOrCancelLetsTheRunFinish)
{
    const bool yes = GetParam() == Answer::Yes;
    sampleTree();
    machineOnTree();
    loadOnTree();
    dialogs.answers = {GetParam()};
    std::int64_t countAtClose = -1;
    windowPump.action = [&](long yieldNumber) {
        if (yieldNumber != 12)
            return;
        countAtClose = window->runState().fileCount();
        window->close();
    };
    clickGo();

    ASSERT_GT(countAtClose, 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Are you sure you want to exit?");
    EXPECT_EQ(dialogs.shown[0].title, "Vastrel");
    if (!yes) {
        EXPECT_TRUE(exits.codes.empty());
        EXPECT_TRUE(window->isVisible());
        expectIdle();
        expectFigures(expectedAll());
        return;
    }
    // The real exit never returns. Where it does (here), the walk reads no
    // further entry and nothing more is asked.
    EXPECT_EQ(exits.codes, std::vector<int>{0});
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->runState().fileCount(), countAtClose);
    EXPECT_FALSE(window->runState().analyzing());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(exits.codes.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringRun,
                         ::testing::Values(Answer::Yes, Answer::No, Answer::Cancel),
                         [](const auto &info) {
                             return info.param == Answer::Yes  ? "Yes"
                                    : info.param == Answer::No ? "No"
                                                               : "Cancel";
                         });

using WholeRun = RunFixture;

// Auto-expand is switched on when the walk reaches the second of DOCS and
// MEDIA (whichever the listing gives first): only what is added from then on
// opens its folders.
TEST_F(WholeRun, AutoExpandSwitchedOnMidRunOpensOnlyTheFoldersOfLaterNodes)
{
    sampleTree();
    machineOnTree();
    loadOnTree();
    c().tabMain->setCurrentIndex(1);
    ASSERT_FALSE(c().chkAutoExpand->isChecked());

    const views::DirectoryTreeModel &model = window->treeModel();
    analysis::NodeId switchedAt = analysis::NoNode;
    std::set<analysis::NodeId> topFoldersSeen;
    windowPump.action = [&](long) {
        if (switchedAt != analysis::NoNode || model.tree().nodeCount() < 2)
            return;
        const analysis::NodeId newest = model.tree().nodeCount() - 1;
        const std::string path = pathOf(newest);
        if ((path == "DOCS" || path == "MEDIA") && model.tree().parentNode(newest) == 0)
            topFoldersSeen.insert(newest);
        if (topFoldersSeen.size() == 2) {
            c().chkAutoExpand->click();
            switchedAt = newest;
        }
    };
    clickGo();
    ASSERT_NE(switchedAt, analysis::NoNode);
    EXPECT_TRUE(c().chkAutoExpand->isChecked());

    // Expanded: exactly the folders above a node added after the switch.
    std::set<analysis::NodeId> opened;
    for (analysis::NodeId node = switchedAt + 1; node < model.tree().nodeCount(); ++node) {
        for (analysis::NodeId up = model.tree().parentNode(node); up != analysis::NoNode;
             up = model.tree().parentNode(up))
            opened.insert(up);
    }
    const std::string first = pathOf(switchedAt) == "DOCS" ? "MEDIA" : "DOCS";
    EXPECT_FALSE(opened.count(nodeAt(first)));
    EXPECT_TRUE(opened.count(switchedAt));
    for (analysis::NodeId node = 0; node < model.tree().nodeCount(); ++node) {
        if (model.tree().kind(node) == views::NodeKind::File)
            continue;
        EXPECT_EQ(c().treeFiles->isExpanded(model.indexOf(node)), opened.count(node) == 1)
            << pathOf(node);
    }
    // The newest node was scrolled into view.
    const QRect last = c().treeFiles->visualRect(model.indexOf(model.tree().nodeCount() - 1));
    EXPECT_TRUE(c().treeFiles->viewport()->rect().intersects(last));
}

TEST_F(WholeRun, QtsOwnEventLoopAsTheYieldGivesTheSameRun)
{
    pump = nullptr; // the program's own pump
    sampleTree();
    machineOnTree();
    loadOnTree();
    clickGo();
    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();
    expectFigures(expectedAll());
    EXPECT_EQ(treePaths().size(), sizes.size());
    EXPECT_EQ(c().treeFiles->model()->rowCount(c().treeFiles->model()->index(0, 0)), 5);
}

TEST_F(WholeRun, ASecondRunOnTheSameTreeGivesTheSameTableAndReselectionKeepsIt)
{
    sampleTree();
    machineOnTree();
    loadOnTree();
    clickGo();
    const QStringList columns[] = {tableColumn(1), tableColumn(2), tableColumn(3)};
    const QString used = c().txtSize->text();
    expectFigures(expectedAll());

    clickGo();
    EXPECT_EQ(tableColumn(1), columns[0]);
    EXPECT_EQ(tableColumn(2), columns[1]);
    EXPECT_EQ(tableColumn(3), columns[2]);
    EXPECT_EQ(c().txtSize->text(), used);
    expectFigures(expectedAll());

    // C: was never walked: its own capacity, nothing unused, no share of D:'s use.
    clickDrive(1);
    EXPECT_EQ(tableColumn(2), QStringList(6, QStringLiteral("0.00 MB")));
    EXPECT_EQ(tableColumn(3), QStringList(6, QString()));
    // Back on D:, the selection shows what the run showed.
    clickDrive(2);
    expectFigures(expectedAll());
    EXPECT_TRUE(dialogs.shown.empty());
}

// Each analysed drive keeps its figures: back on D: after a run of E:, the
// table shows D:'s share of its own use, and the count and Space-used boxes,
// which still show E:'s run, say so.
TEST_F(WholeRun, ReselectingAnAnalysedDriveShowsItsOwnShareAndTheBoxesSayWhoseRunTheyShow)
{
    sampleTree();
    machineOnTree();
    TempTree other;
    other.file("one.bin", 5000);
    volumes.add("/dev/sdc1", other.path(), "ext4", "OTHER").geometry =
        diskGeometry(treeCluster, treeClusters);
    loadOnTree();
    clickGo();
    const QStringList unused = tableColumn(2), shares = tableColumn(3);
    ASSERT_FALSE(shares.contains(QString()));
    EXPECT_TRUE(c().txtSize->accessibleDescription().isEmpty());

    clickDrive(3);
    clickGo();
    ASSERT_EQ(window->runState().driveIndex(), 3);
    const QString files = c().txtNumFiles->text();
    clickDrive(2);
    EXPECT_EQ(tableColumn(2), unused);
    EXPECT_EQ(tableColumn(3), shares);
    EXPECT_EQ(c().txtNumFiles->text(), files);
    const QString origin = QStringLiteral("From the run of Other (E:)");
    for (const QLineEdit *box : {c().txtNumFiles, c().txtSize}) {
        EXPECT_EQ(box->accessibleDescription(), origin) << box->objectName().toStdString();
        EXPECT_EQ(box->toolTip(), origin) << box->objectName().toStdString();
    }
    clickDrive(3);
    for (const QLineEdit *box : {c().txtNumFiles, c().txtSize}) {
        EXPECT_TRUE(box->accessibleDescription().isEmpty()) << box->objectName().toStdString();
        EXPECT_TRUE(box->toolTip().isEmpty()) << box->objectName().toStdString();
    }
    EXPECT_TRUE(dialogs.shown.empty());
}

// The Linux listing, except that folders named `denied` cannot be listed,
// those whose names begin with `failing` cannot be read (as a corrupt disk's
// directory blocks), and that opening the top throws when `throwAtTop` is set.
class FaultyListing final : public platform::DirectoryListing {
public:
    std::string denied;
    std::string failing;
    bool throwAtTop = false;

    platform::OpenResult openRoot(const std::string &path) override
    {
        if (throwAtTop)
            throw support::Failure("Out of memory");
        return m_listing.openRoot(path);
    }
    platform::OpenResult open(platform::DirHandle parent, std::string_view name) override
    {
        if (name == denied)
            return {platform::OpenStatus::Denied, {}, "Permission denied"};
        platform::OpenResult opened = m_listing.open(parent, name);
        if (!failing.empty() && name.starts_with(failing) && opened.handle.valid())
            m_broken[opened.handle.value] = std::string(name);
        return opened;
    }
    platform::ReadStatus read(platform::DirHandle dir, platform::DirEntry &entry,
                              std::string &error) override
    {
        const auto broken = m_broken.find(dir.value);
        if (broken == m_broken.end())
            return m_listing.read(dir, entry, error);
        if (broken->second.empty())
            return platform::ReadStatus::End;
        error = "Bad message: /disk/" + broken->second;
        broken->second.clear(); // nothing more can be read of it
        return platform::ReadStatus::Failed;
    }
    bool readable(platform::DirHandle dir, std::int64_t waitNs) override
    {
        return m_listing.readable(dir, waitNs);
    }
    bool close(platform::DirHandle dir, std::string &error) override
    {
        m_broken.erase(dir.value);
        return m_listing.close(dir, error);
    }

private:
    platform::ThreadedDirectoryListing m_listing{tests::singleThreaded()};
    std::map<int, std::string> m_broken; // open folders that cannot be read, by handle
};

TEST_F(WholeRun, AFolderThatCannotBeReadIsCountedAndNamedInTheTooltipsWithoutABox)
{
    FaultyListing denying;
    denying.denied = "DEEP";
    listing = &denying;
    sampleTree();
    machineOnTree();
    loadOnTree();
    clickGo();

    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();
    std::set<std::string> read;
    for (const auto &entry : sizes) {
        if (entry.first.rfind("DOCS/DEEP/", 0) != 0)
            read.insert(entry.first);
    }
    expectFigures(expectedFor(read));
    EXPECT_EQ(treePaths(), read);
    const QString note = "1 folder could not be read; what it holds is not counted.";
    EXPECT_EQ(c().txtSize->toolTip(), note);
    QLabel *panel = nullptr;
    for (QLabel *label : c().statusBar->findChildren<QLabel *>()) {
        if (label->text() == "Ready.")
            panel = label;
    }
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->toolTip(), note);
    const views::DirectoryTreeModel &model = window->treeModel();
    EXPECT_EQ(model.pictureKey(nodeAt("DOCS/DEEP")), "DirDenied");
    EXPECT_FALSE(model.indexOf(nodeAt("DOCS/DEEP")).data(Qt::ToolTipRole).toString().isEmpty());

    // Read in full the next time, nothing is left to say.
    denying.denied.clear();
    clickGo();
    expectFigures(expectedAll());
    EXPECT_TRUE(c().txtSize->toolTip().isEmpty());
    EXPECT_TRUE(panel->toolTip().isEmpty());
}

// The share of used space comes from the exact bytes, not from the rounded
// Space-used box: only a drive with nothing used leaves it empty.
TEST_F(WholeRun, TheShareOfUsedSpaceComesFromTheExactBytes)
{
    machineOnTree();
    loadOnTree();
    file("empty.txt", 0);
    clickGo();
    expectFigures(expectedAll());
    EXPECT_EQ(c().txtSize->text(), "0.0 MB");
    EXPECT_EQ(tableColumn(3), QStringList(6, QString()));

    file("small.txt", 51199); // 0.0 MB when rounded to one decimal
    clickGo();
    expectFigures(expectedAll());
    EXPECT_EQ(c().txtSize->text(), "0.0 MB");
    // 51,199 bytes leave 1, 2,049, 6,145 and from 16 KB on 14,337 bytes unused.
    EXPECT_EQ(tableColumn(3),
              (QStringList{"0.00 %", "4.00 %", "12.00 %", "28.00 %", "28.00 %", "28.00 %"}));
    EXPECT_EQ(window->treeModel().tree().nodeCount(), 3u);
    expectIdle();
}

// A failing disk raises three boxes in a run, however many folders fail; the
// rest are counted, marked in the tree and summed up once at the end in the
// status bar and the Space-used box's tooltip.
TEST_F(WholeRun, AFailingDiskRaisesThreeBoxesAndSumsUpTheRest)
{
    FaultyListing failing;
    failing.failing = "bad";
    listing = &failing;
    machineOnTree();
    for (int i = 0; i < 40; ++i) {
        dir("bad" + std::to_string(100 + i));
        file("bad" + std::to_string(100 + i) + "/lost", 10);
    }
    file("kept", 5000);
    loadOnTree();
    clickGo();

    ASSERT_EQ(dialogs.shown.size(), 3u);
    for (const auto &box : dialogs.shown) {
        EXPECT_EQ(box.title, "subGetDir");
        EXPECT_TRUE(box.text.startsWith("Bad message: /disk/bad")) << box.text.toStdString();
    }
    const QString more = "37 more folders could not be read";
    EXPECT_EQ(c().txtSize->toolTip(),
              "40 folders could not be read; what they hold is not counted.\n" + more);
    QLabel *panel = nullptr;
    for (QLabel *label : c().statusBar->findChildren<QLabel *>()) {
        if (label->text() == more)
            panel = label;
    }
    ASSERT_TRUE(panel) << "the status bar says how many more";
    EXPECT_EQ(panel->toolTip(), c().txtSize->toolTip());
    EXPECT_EQ(window->lastResult(2)->figures.unreadableFolders, 40u);
    EXPECT_EQ(window->lastResult(2)->figures.entries, 41u);
    const views::DirectoryTreeModel &model = window->treeModel();
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(model.pictureKey(nodeAt("bad" + std::to_string(100 + i))), "DirDenied") << i;

    // The next run has its own three boxes.
    dialogs.shown.clear();
    clickGo();
    EXPECT_EQ(dialogs.shown.size(), 3u);
}

// A step of the run that fails shows its box titled "cmdGo_Click", and the
// window still comes back to idle, having counted nothing.
TEST_F(WholeRun, AFailingStepOfTheRunShowsACmdGoClickBox)
{
    FaultyListing failing;
    failing.throwAtTop = true;
    listing = &failing;
    machineOnTree();
    file("kept", 5000);
    loadOnTree();
    clickGo();

    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, "cmdGo_Click");
    EXPECT_EQ(dialogs.shown[0].text, "Out of memory");
    expectIdle();
    EXPECT_EQ(c().txtSize->text(), "0.0 MB");
    EXPECT_EQ(window->lastResult(2)->figures.entries, 0u);
}

} // namespace
} // namespace vastrel::tests
