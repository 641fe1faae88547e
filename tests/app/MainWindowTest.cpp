/*
 * Tests the main window built by WindowFixture: its controls before start-up, start-up on a canned
 * machine, drive selection, the share-of-used column, locale separators, sorting, the progress
 * tick, key filtering in the result boxes, the tree options and access keys. Each test sets up
 * volumes (typicalMachine or volumes.add), then builds the window with create(), which skips the
 * start-up, or load(), which runs it. Controls are reached through c(). Tests that send real mouse
 * or key input first show the window and wait until it is exposed or active. resultOf builds a run
 * result directly, so tests can feed runControl figures without walking a disk.
 */
#include "WindowFixture.h"
#include "analysis/WalkTally.h"
#include "app/RunControl.h"
#include "views/DirectoryTreeView.h"

#include <QAccessible>
#include <QHeaderView>
#include <QLocale>
#include <QTabBar>
#include <functional>

namespace vastrel::tests {
namespace {

using MainWindowTest = WindowFixture;

// What a run over one file of `size` bytes finds.
analysis::RunResult resultOf(std::uint64_t size)
{
    // Tallies one file against the window's candidate cluster sizes. For resultOf(2048001) at 2
    // KB, the file takes 1001 clusters, which is 2,050,048 bytes, leaving 2047 bytes unused.
    analysis::WalkTally tally(analysis::windowCandidates());
    platform::DirEntry file;
    file.size = size;
    tally.counted(file, true);
    return {tally.figures(), false};
}

// Uses create() only, so the start-up has not run yet and the About texts and drive list are still
// empty.
TEST_F(MainWindowTest, EveryControlStartsInItsInitialState)
{
    volumes.add("/dev/sda1", "/", "ext4");
    app::frmMain &w = create();

    EXPECT_EQ(w.windowTitle(), "Vastrel");
    EXPECT_EQ(w.size(), QSize(503, 374));
    // Equal minimum and maximum sizes fix the window at 503 by 374, matching the absent maximize
    // button.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(w.windowIcon().isNull());

    // The ampersands mark access keys; tabText returns them unrendered.
    const QStringList tabs{"&Drive Info", "Drive &Listing", "&Options", "A&bout"};
    ASSERT_EQ(c().tabMain->count(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(c().tabMain->tabText(i), tabs[i]);
    EXPECT_EQ(c().tabMain->currentIndex(), 0);

    // Captions, by control name, exactly as the window shows them.
    const std::pair<const char *, const char *> captions[] = {
        {"cmdGo", "&Analyze"},
        {"cmdOk", "E&xit"},
        {"Label1", "Please select the &drive to examine:"},
        {"lblTotalSpace", "&Total Disk Space:"},
        {"lblNumFiles", "Number of files:"},
        {"lblSpaceUsed", "Space used:"},
        {"lbllistInfo", "Approximate Unused Cluster Space"},
        {"Label4", "Directory Tree:  (file size/bytes wasted)"},
        {"Label3_0", "Click this option to make interrupting the process easier, with a slight "
                     "sacrifice in performance."},
        {"Label3_1", "This will create a directory tree with file sizes for comparison.  You can "
                     "also automatically expand the tree as it is built."},
        {"chkInterrupt", "&Interruptible Search"},
        {"chkMakeTree", "&Create Directory Tree"},
        {"chkAutoExpand", "Automatically &Expand Disk Tree"},
        {"Label6", "This product is licensed to:"},
        {"lblUserName", ""},
    };
    // Each control is looked up by object name and read through the generic "text" property, so
    // buttons, labels and check boxes are checked alike.
    for (const auto &[name, caption] : captions) {
        const QObject *control = w.findChild<QObject *>(QString::fromLatin1(name));
        ASSERT_TRUE(control) << name;
        EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(caption)) << name;
        if (auto *label = qobject_cast<const QLabel *>(control)) {
            // Plain text keeps a label's caption from being read as rich text, so it shows exactly
            // as listed.
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
        }
    }
    EXPECT_TRUE(c().cmdGo->isEnabled());
    EXPECT_TRUE(c().cmdOk->isEnabled());
    // Before start-up, the status line already reads "Initializing..." and the one-second update
    // timer is already running.
    EXPECT_EQ(status(), "Initializing...");
    EXPECT_TRUE(c().timUpdate->isActive());
    EXPECT_EQ(c().timUpdate->interval(), 1000);

    EXPECT_TRUE(c().chkInterrupt->isChecked());
    EXPECT_TRUE(c().chkMakeTree->isChecked());
    EXPECT_FALSE(c().chkAutoExpand->isChecked());
    EXPECT_TRUE(c().chkAutoExpand->isEnabled());
    for (QLineEdit *box : {c().txtTotalSpace, c().txtNumFiles, c().txtSize}) {
        EXPECT_TRUE(box->text().isEmpty());
        // The result boxes paint their base in the button colour, so they look like read-only
        // fields.
        EXPECT_EQ(box->palette().color(QPalette::Base), box->palette().color(QPalette::Button));
    }
    EXPECT_EQ(c().listDrives->count(), 0);
    EXPECT_EQ(c().listDrives->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(c().listDrives->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(c().listInfo->topLevelItemCount(), 0);
    EXPECT_EQ(c().listInfo->columnCount(), 4);
    EXPECT_EQ(c().listInfo->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The tree view has no header view at all, not merely a hidden one.
    EXPECT_EQ(c().treeFiles->findChild<QHeaderView *>(), nullptr); // no header
    EXPECT_EQ(c().treeFiles->model()->rowCount(), 0);
    EXPECT_EQ(c().treeFiles->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(w.findChild<QLabel *>("Time"));
    // The About texts wait for the start-up.
    EXPECT_TRUE(c().lblProductNameVersion->text().isEmpty());
    EXPECT_TRUE(c().lblUserName->text().isEmpty());
}

// load() runs the start-up on typicalMachine's drives, and no dialog may appear.
TEST_F(MainWindowTest, StartUpSelectsTheFirstDriveAndReportsReady)
{
    typicalMachine();
    app::frmMain &w = load();

    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(status(), "Ready.");
    EXPECT_FALSE(w.runState().analyzing());
    // Zero padding makes the text order of these captions match their numeric order, which the
    // sorting test relies on.
    EXPECT_EQ(tableColumn(0), (QStringList{"02 KB", "04 KB", "08 KB", "16 KB", "32 KB", "64 KB"}));
    for (int drive = 1; drive <= 4; ++drive)
        EXPECT_EQ(w.lastResult(drive), nullptr) << "drive " << drive << " was never analysed";
    EXPECT_EQ(w.selectedDrive(), 1);
    EXPECT_TRUE(c().listDrives->item(0)->isSelected());
    EXPECT_TRUE(c().cmdGo->isEnabled());
    EXPECT_EQ(c().txtTotalSpace->text(), "10,000 MB");
    // Drive 1 is the 10,000 MB disk with 4 KB clusters.
    EXPECT_EQ(w.runState().driveClusterKB(), 4);
    // Nothing scanned yet: 0.00 MB everywhere and no share of used.
    EXPECT_EQ(tableColumn(1), (QStringList{"79", "40", "20", "10", "5", "3"}));
    EXPECT_EQ(tableColumn(2), QStringList(6, QStringLiteral("0.00 MB")));
    EXPECT_EQ(tableColumn(3), QStringList(6, QString()));
    // Only the row of the drive's own cluster size stays undimmed.
    EXPECT_FALSE(c().listInfo->isDimmed(QStringLiteral("04 KB")));
    EXPECT_TRUE(c().listInfo->isDimmed(QStringLiteral("02 KB")));
}

TEST_F(MainWindowTest, SelectingDrivesReadsFixedDisksAndMarksOthersNotApplicable)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    // The click goes through the shown list, so the selection handler runs as it would for a user.
    clickDrive(2); // the 32 KB disk: 65,000 clusters of 32 KB
    EXPECT_EQ(w.selectedDrive(), 2);
    EXPECT_TRUE(c().cmdGo->isEnabled());
    // 65,000 clusters of 32 KB make 2,080,000 KB, shown as 2,080 MB, so a megabyte here is 1,000
    // KB.
    EXPECT_EQ(c().txtTotalSpace->text(), "2,080 MB");
    EXPECT_EQ(w.runState().driveClusterKB(), 32);
    // At 32 KB per cluster, 64 sectors per cluster means 512-byte sectors.
    EXPECT_EQ(w.driveGeometry().sectorsPerCluster, 64);
    for (int i = 0; i < 6; ++i) {
        const QString key = c().listInfo->topLevelItem(i)->text(0);
        EXPECT_EQ(c().listInfo->isDimmed(key), key != "32 KB") << key.toStdString();
    }

    clickDrive(3); // the CD
    EXPECT_EQ(w.selectedDrive(), 3);
    // A drive that is not a fixed disk gets no Analyze and n/a in every figure.
    EXPECT_FALSE(c().cmdGo->isEnabled());
    EXPECT_EQ(c().txtTotalSpace->text(), "n/a");
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(tableColumn(column), QStringList(6, QStringLiteral("n/a")));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(c().listInfo->isDimmed(c().listInfo->topLevelItem(i)->text(0)));
    // The geometry of the last fixed disk stays.
    EXPECT_EQ(w.runState().driveClusterKB(), 32);
    EXPECT_EQ(w.runState().driveTotalMB(), 2080);

    // During a whole run, also after a confirmed stop, clicks change nothing.
    w.runState().setAnalyzing(true);
    // While analyzing, a click neither changes the selected drive nor moves the highlight.
    clickDrive(1);
    EXPECT_EQ(w.selectedDrive(), 3);
    EXPECT_TRUE(c().listDrives->item(2)->isSelected()); // the highlight stays on the drive
    EXPECT_FALSE(c().cmdGo->isEnabled());
    EXPECT_EQ(c().txtTotalSpace->text(), "n/a");
    w.runState().setAnalyzing(false);

    // The keyboard chooses drives as well.
    c().listDrives->setFocus();
    // Home moves the current item to the first row, which selects drive 1 through the same path a
    // click takes.
    QTest::keyClick(c().listDrives, Qt::Key_Home);
    EXPECT_EQ(w.selectedDrive(), 1);
    EXPECT_EQ(c().txtTotalSpace->text(), "10,000 MB");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainWindowTest, TheShareOfUsedDividesOnlyByTheSameDrivesUsedSpace)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    // keepResult stores a result for each drive; showSpaceUsed records drive 1's used bytes as if
    // its run had just ended.
    w.runControl().keepResult(1, resultOf(2048001)); // 2.0 MB used, 2047 bytes unused at 2 KB
    w.runControl().keepResult(2, resultOf(3000));    // 1096 bytes unused at 2 KB
    w.showSpaceUsed(2048001, 1);                     // the end of drive 1's run

    clickDrive(1);
    // 2,048,001 bytes divided by 1,024,000 bytes per MB gives 2.0 MB.
    EXPECT_EQ(c().txtSize->text(), "2.0 MB");
    // 2047 bytes is about 0.002 MB, which rounds to 0.00.
    EXPECT_EQ(tableColumn(2).front(), "0.00 MB");
    EXPECT_EQ(tableColumn(3).front(), "0.10 %"); // 2047 bytes of 2,048,001
    clickDrive(2);
    // 1096 / 3000 = 0.3653, so the share uses drive 2's own 3000 used bytes.
    EXPECT_EQ(tableColumn(3).front(), "36.53 %"); // 1096 bytes of 3000, not of drive 1's
    clickDrive(1);
    EXPECT_EQ(tableColumn(3).front(), "0.10 %");
}

TEST_F(MainWindowTest, TheLocalesSeparatorsAreUsed)
{
    // Copies the current default locale so it can be restored after the German load.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    typicalMachine();
    app::frmMain &w = load();
    // The default is restored right after load, yet the later tick still writes German separators,
    // so the window keeps the locale it had when it loaded.
    QLocale::setDefault(previous);
    EXPECT_EQ(c().txtTotalSpace->text(), "10.000 MB");
    w.runState().setFileCount(12345);
    w.progressTick();
    EXPECT_EQ(c().txtNumFiles->text(), "12.345");
}

TEST_F(MainWindowTest, ClickingAColumnHeaderSortsTheTable)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QHeaderView *header = c().listInfo->header();
    // The middle of the first header section, so the click sorts by the cluster-size column.
    const QPoint first(header->sectionSize(0) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, first);
    // The first click sorts in descending order; the second reverses it.
    EXPECT_EQ(tableColumn(0), (QStringList{"64 KB", "32 KB", "16 KB", "08 KB", "04 KB", "02 KB"}));
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(tableColumn(0).front(), "02 KB");
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(MainWindowTest, TheTickShowsTheCountInTheBoxOrInTheMinimisedCaption)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Showing the window triggers a tick at once, which writes the zero count.
    EXPECT_EQ(c().txtNumFiles->text(), "0"); // the first tick, when the window was shown
    // Frame 1 is the resting animation frame; the About icon shows it whenever no run is going.
    const QImage restingFrame = w.icons().aniFrame(1, w.devicePixelRatioF()).toImage();
    EXPECT_EQ(c().imgAboutIcon->pixmap().toImage(), restingFrame);

    w.runState().setAnalyzing(true);
    w.runState().setFileCount(12345);
    w.progressTick();
    EXPECT_EQ(c().txtNumFiles->text(), "12,345");
    EXPECT_EQ(w.windowTitle(), "Vastrel");
    // During a run the tick advances the animation, keeping the frame within 1 to 5.
    EXPECT_GE(w.runState().aniFrame(), 1);
    EXPECT_LE(w.runState().aniFrame(), 5);

    // Minimising ticks at once, without waiting for the timer.
    w.runState().setFileCount(23456);
    // While the window is minimised, the tick writes the count into the title and leaves the box
    // at its last value.
    w.showMinimized();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "Vastrel - 23,456 files");
    EXPECT_EQ(c().txtNumFiles->text(), "12,345");

    // Restoring the window ticks again, moving the count from the title back into the box.
    w.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.windowTitle(), "Vastrel");
    EXPECT_EQ(c().txtNumFiles->text(), "23,456");

    // The closing tick of a run: idle, minimised; the count reaches the box.
    w.showMinimized();
    QCoreApplication::processEvents();
    // A tick while idle ends the run's display: even when minimised it writes the box, clears the
    // title and resets the frame to 1.
    w.runState().setAnalyzing(false);
    w.runState().setFileCount(30000);
    w.progressTick();
    EXPECT_EQ(w.windowTitle(), "Vastrel");
    EXPECT_EQ(c().txtNumFiles->text(), "30,000");
    EXPECT_EQ(w.runState().aniFrame(), 1);
    EXPECT_EQ(c().imgAboutIcon->pixmap().toImage(), restingFrame);
}

// Each box starts at "12" with the cursor at the end, so any accepted key would change the text.
TEST_F(MainWindowTest, TheResultBoxesTakeOnlyZeroAndTab)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (QLineEdit *box : {c().txtTotalSpace, c().txtNumFiles, c().txtSize}) {
        box->setText(QStringLiteral("12"));
        box->setFocus();
        box->end(false);
        QTest::keyClicks(box, QStringLiteral("a9 ,"));
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClick(box, Qt::Key_Escape);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        // Letters, digits other than 0, space, comma, editing keys, paste and copy all leave the
        // text as it was.
        EXPECT_EQ(box->text(), "12") << box->objectName().toStdString();
        QTest::keyClick(box, Qt::Key_0);
        // Only the 0 key is accepted, and it is appended at the cursor.
        EXPECT_EQ(box->text(), "120");
        // Keys that type nothing still move the cursor.
        QTest::keyClick(box, Qt::Key_Home);
        EXPECT_EQ(box->cursorPosition(), 0);
    }
}

TEST_F(MainWindowTest, TheCreateTreeOptionSwitchesAutoExpandAndRemembersIt)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    // The Options tab is made current so the check boxes have real geometry for the mouse click.
    c().tabMain->setCurrentIndex(2);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QCheckBox *tree = c().chkMakeTree;
    QCheckBox *expand = c().chkAutoExpand;

    // A click, and a screen reader's "Toggle", which changes the box without
    // a click.
    const QPoint box(6, tree->height() / 2); // on the check box's square
    // Both ways must give the same results, so the options are linked however the check state
    // changes.
    const std::function<void()> ways[] = {
        [&] { QTest::mouseClick(tree, Qt::LeftButton, {}, box); },
        [&] {
            QAccessible::queryAccessibleInterface(tree)->actionInterface()->doAction(
                QAccessibleActionInterface::toggleAction());
        },
    };
    for (const auto &change : ways) {
        for (const bool expandWasChecked : {true, false}) {
            // Each starting state of AutoExpand is tried, so the test shows the restored value is
            // remembered rather than fixed.
            expand->setChecked(expandWasChecked);
            change();
            // Unchecking Create Directory Tree unchecks and disables AutoExpand.
            EXPECT_FALSE(tree->isChecked());
            EXPECT_FALSE(expand->isChecked());
            EXPECT_FALSE(expand->isEnabled());
            change();
            EXPECT_TRUE(tree->isChecked());
            // Checking the tree box again restores AutoExpand's earlier state and enables it.
            EXPECT_EQ(expand->isChecked(), expandWasChecked);
            EXPECT_TRUE(expand->isEnabled());
        }
    }
}

TEST_F(MainWindowTest, AccessKeysReachTheirControls)
{
    typicalMachine();
    app::frmMain &w = load();
    w.show();
    // The window must be active for Alt shortcuts to reach it.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    // The access key of "&Total Disk Space:" moves focus to the total space box.
    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(c().txtTotalSpace->hasFocus());
    QTest::keyClick(&w, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(c().tabMain->currentIndex(), 2);
    QTest::keyClick(&w, Qt::Key_C, Qt::AltModifier); // a button's access key clicks it soon after
    // qWaitFor polls until the deferred click has unchecked the box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !c().chkMakeTree->isChecked(); }));
    EXPECT_FALSE(c().chkAutoExpand->isEnabled()); // the click handler ran
    QTest::keyClick(&w, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(c().tabMain->currentIndex(), 1);
    QTest::keyClick(&w, Qt::Key_B, Qt::AltModifier); // "A&bout": Alt+A is "&Analyze"'s
    EXPECT_EQ(c().tabMain->currentIndex(), 3);
}

} // namespace
} // namespace vastrel::tests
