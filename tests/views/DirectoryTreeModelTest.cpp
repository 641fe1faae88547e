/*
 * Tests of the directory tree model, checked through its text, key, path, picture and tool-tip
 * queries and through the signals it emits. Each test builds a tree through model.tree() under a
 * root from addRoot, then calls publish(), which hands pending rows and make-visible requests to
 * attached views in batches. The cluster size set with setClusterBytes feeds every file's waste
 * figure, and clear() ends a run: it empties the tree so the next cluster size and root start
 * afresh. Icons and number formatting are injected at construction, so results do not depend on
 * the host's theme or locale.
 */
#include "views/model/DirectoryTreeModel.h"

#include "support/DisplayName.h"
#include "support/Failure.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <string>

using vastrel::analysis::NodeId;
using vastrel::analysis::NoNode;
using vastrel::analysis::NotEntered;
using vastrel::support::NumberFormat;
using vastrel::views::DirectoryTreeModel;
using vastrel::views::NodeKind;

namespace {

// A model that formats figures like the C locale ("4.9K / 1.1K").
struct TreeFixture : ::testing::Test {
    // Built fresh for each TEST_F, so no nodes, cluster size or auto-expand setting carry over
    // between tests.
    DirectoryTreeModel model{NumberFormat(QLocale::c())};
};

// A solid 16×16 square, so any sampled pixel tells which injected icon the model handed back.
QPixmap filled(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

// The file texts of the tree, for the cluster size of the run.
TEST_F(TreeFixture, FileTextShowsSizeAndWasteInKB)
{
    // Size is unsigned 64-bit while the cluster size is signed, so the zero (unknown) and very
    // large cases can be expressed.
    struct Case {
        std::uint64_t size;
        std::int64_t clusterBytes;
        const char *expected;
    };
    // Worked case: 5000 bytes in 2048-byte clusters take 3 clusters (6144 bytes), wasting 1144
    // bytes; 5000/1024 ≈ 4.88 shows as 4.9K and 1144/1024 ≈ 1.12 as 1.1K.
    const Case cases[] = {
        {5000, 2048, "REPORT.TXT     (4.9K / 1.1K)"},
        {4096, 4096, "REPORT.TXT     (4.0K / 0.0K)"},
        {0, 4096, "REPORT.TXT     (0.0K / 0.0K)"},
        {1, 32768, "REPORT.TXT     (0.0K / 32.0K)"},
        // Past 32 bits: 1,220,704 clusters of 4 KB leave 3,584 bytes.
        {5'000'000'000, 4096, "REPORT.TXT     (4882812.5K / 3.5K)"},
        {5ull << 30, 65536, "REPORT.TXT     (5242880.0K / 0.0K)"},
        // Clusters under 1 KB use the exact size: 10 × 512 − 5000 = 120 bytes.
        {5000, 512, "REPORT.TXT     (4.9K / 0.1K)"},
        // Unknown cluster size: no waste can be formed, it shows 0.
        {5000, 0, "REPORT.TXT     (4.9K / 0.0K)"},
        // The largest sizes: their last cluster ends past 2^64 − 1, one byte wasted.
        {std::uint64_t{1} << 32, 4096, "REPORT.TXT     (4194304.0K / 0.0K)"},
        {INT64_MAX, 4096, "REPORT.TXT     (9007199254740992.0K / 0.0K)"},
        {UINT64_MAX, 4096, "REPORT.TXT     (18014398509481984.0K / 0.0K)"},
        {UINT64_MAX, 1000, "REPORT.TXT     (18014398509481984.0K / 0.4K)"},
    };
    // Each case clears first and then sets its cluster size, so the new size belongs to the new
    // tree rather than to the previous case's nodes.
    for (const Case &c : cases) {
        model.clear();
        model.setClusterBytes(c.clusterBytes);
        const NodeId root = model.addRoot(QStringLiteral("C:\\"));
        const NodeId file = model.tree().addFile(root, "REPORT.TXT", c.size);
        EXPECT_EQ(model.text(file), QString::fromLatin1(c.expected))
            << c.size << " on " << c.clusterBytes;
        // The tag keeps the exact byte count, even for UINT64_MAX, where the text has rounded the
        // size to 18014398509481984.0K (2^54 KB).
        EXPECT_EQ(model.tag(file).toULongLong(), c.size);
    }
}

TEST(TreeModel, FiguresFollowTheInjectedLocale)
{
    // The German locale uses a comma as decimal separator, proving figures come from the injected
    // NumberFormat rather than the system locale.
    DirectoryTreeModel model{NumberFormat(QLocale(QLocale::German, QLocale::Germany))};
    model.setClusterBytes(2048);
    const NodeId file = model.tree().addFile(model.addRoot(QStringLiteral("C:\\")), "A", 5000);
    EXPECT_EQ(model.text(file), QStringLiteral("A     (4,9K / 1,1K)"));
}

// The texts belong to the run that built the tree: a new run re-texts nothing
// of the old tree until it clears it, and the old figures come from the size
// set when that run started.
TEST_F(TreeFixture, RunClusterSizeSticksWithTheTree)
{
    model.setClusterBytes(2048);
    const NodeId file = model.tree().addFile(model.addRoot(QStringLiteral("C:\\")), "A", 5000);
    model.publish();
    // Reading through data() on the published index gives the same string that text() builds for
    // the node.
    EXPECT_EQ(model.data(model.indexOf(file)).toString(), QStringLiteral("A     (4.9K / 1.1K)"));
    // The getter returns the size set for the current run.
    EXPECT_EQ(model.clusterBytes(), 2048);

    // Clearing first is what lets the new size take effect: 5000 bytes in 4096-byte clusters fill
    // 2 clusters (8192 bytes), wasting 3192 bytes, shown as 3.1K.
    model.clear();
    model.setClusterBytes(4096);
    const NodeId again = model.tree().addFile(model.addRoot(QStringLiteral("D:\\")), "A", 5000);
    EXPECT_EQ(model.text(again), QStringLiteral("A     (4.9K / 3.1K)"));
}

// Keys join raw names with backslashes and end directories with one, while fullPath joins each
// row's shown text, so the root's own trailing backslash doubles and a file's figures are
// included.
TEST_F(TreeFixture, KeysFullPathsAndPlaces)
{
    model.setClusterBytes(2048);
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId top = model.tree().addFile(root, "TOP.TXT", 10);
    const NodeId docs = model.tree().addDirectory(root, "DOCS");
    const NodeId old = model.tree().addDirectory(docs, "OLD");
    const NodeId report = model.tree().addFile(docs, "REPORT.TXT", 5000);
    const NodeId spaced = model.tree().addFile(old, "MY FILE.TXT", 1);

    struct Case {
        NodeId node;
        NodeKind kind;
        const char *key, *text, *fullPath, *name, *directory;
    };
    // The root's directoryPath is its text without the trailing backslash; every other node's
    // directory is its parent's key.
    const Case cases[] = {
        {root, NodeKind::Root, "C:\\", "C:\\", "C:\\", "C:\\", "C:"},
        {top, NodeKind::File, "C:\\TOP.TXT", "TOP.TXT     (0.0K / 2.0K)",
         "C:\\\\TOP.TXT     (0.0K / 2.0K)", "TOP.TXT", "C:\\"},
        {docs, NodeKind::Directory, "C:\\DOCS\\", "DOCS", "C:\\\\DOCS", "DOCS", "C:\\"},
        {old, NodeKind::Directory, "C:\\DOCS\\OLD\\", "OLD", "C:\\\\DOCS\\OLD", "OLD",
         "C:\\DOCS\\"},
        {report, NodeKind::File, "C:\\DOCS\\REPORT.TXT", "REPORT.TXT     (4.9K / 1.1K)",
         "C:\\\\DOCS\\REPORT.TXT     (4.9K / 1.1K)", "REPORT.TXT", "C:\\DOCS\\"},
        {spaced, NodeKind::File, "C:\\DOCS\\OLD\\MY FILE.TXT", "MY FILE.TXT     (0.0K / 2.0K)",
         "C:\\\\DOCS\\OLD\\MY FILE.TXT     (0.0K / 2.0K)", "MY FILE.TXT", "C:\\DOCS\\OLD\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(model.tree().kind(c.node), c.kind);
        EXPECT_EQ(model.key(c.node), QString::fromLatin1(c.key));
        EXPECT_EQ(model.text(c.node), QString::fromLatin1(c.text));
        EXPECT_EQ(model.fullPath(c.node), QString::fromLatin1(c.fullPath));
        EXPECT_EQ(model.name(c.node), QString::fromLatin1(c.name));
        EXPECT_EQ(model.directoryPath(c.node), QString::fromLatin1(c.directory));
        // Only files carry a tag (their byte size); roots and directories return an invalid
        // QVariant.
        EXPECT_EQ(model.tag(c.node).isValid(), c.kind == NodeKind::File);
    }
    EXPECT_EQ(model.tree().parentNode(top), root);
    EXPECT_EQ(model.tree().parentNode(root), NoNode);
    // Six nodes: the root plus the five added above.
    EXPECT_EQ(model.tree().nodeCount(), 6u);
}

TEST_F(TreeFixture, NonUtf8NamesStayDistinctAndRecoverable)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    // Raw byte names, some not valid UTF-8 and one holding an embedded NUL, which must survive as
    // exact bytes.
    const std::string names[] = {"caf\xe9", "caf\xc3\xa9", "\xff", "\xfe", std::string("a\0b", 3)};
    QSet<QString> keys, texts;
    for (const std::string &raw : names) {
        const NodeId file = model.tree().addFile(root, raw, 1);
        const NodeId dir = model.tree().addDirectory(root, raw);
        EXPECT_EQ(model.tree().nameBytes(file), raw);
        // A directory's shown name converts back to its original bytes through support::nameBytes,
        // so the display form loses nothing.
        EXPECT_EQ(vastrel::support::nameBytes(model.name(dir)), raw);
        keys << model.key(file) << model.key(dir);
        texts << model.text(file);
    }
    // Five names each as file and directory give ten keys; a directory's key ends in a backslash,
    // so it never equals the file's key of the same name.
    EXPECT_EQ(keys.size(), 10);
    // Five distinct texts show that differing byte sequences are never displayed as the same
    // string.
    EXPECT_EQ(texts.size(), 5);
}

// A name with a right-to-left override or a newline neither reverses nor
// hides the figures of its row, nor the path File Info shows; the name and
// its bytes stay exact.
TEST_F(TreeFixture, NamesShowIsolatedWithTheirControlsVisible)
{
    // U+2068 and U+2069 are the Unicode first-strong-isolate and pop-directional-isolate marks.
    const QChar fsi(0x2068), pdi(0x2069);
    model.setClusterBytes(2048);
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const std::string folder = "new\nline";
    const std::string file = "live\xe2\x80\xae.txt"; // "live", U+202E, ".txt"
    const NodeId dir = model.tree().addDirectory(root, folder);
    const NodeId leaf = model.tree().addFile(dir, file, 1024);
    model.publish();

    // The newline is shown as the visible line-feed symbol U+240A rather than breaking the row;
    // this name has no bidirectional control, so it is not wrapped in isolates.
    const QString folderShown = QStringLiteral("new") + QChar(0x240A) + QStringLiteral("line");
    // The override character stays visible, but the isolates keep it from reordering the figures
    // that follow.
    const QString fileShown = fsi + QStringLiteral("live") + QChar(0x202E) + ".txt" + pdi;
    EXPECT_EQ(model.text(dir), folderShown);
    EXPECT_EQ(model.text(leaf), fileShown + "     (1.0K / 1.0K)");
    EXPECT_EQ(model.data(model.indexOf(leaf)).toString(), model.text(leaf));
    // The directory path uses the same shown form of each name as the row text.
    EXPECT_EQ(model.directoryPath(leaf), "C:\\" + folderShown + "\\");
    EXPECT_EQ(model.name(leaf), vastrel::support::displayName(file));
    EXPECT_EQ(model.tree().nameBytes(dir), folder);
    // Keys keep the raw characters, newline and override included, with no substitution or
    // isolates.
    EXPECT_EQ(model.key(leaf), QStringLiteral("C:\\new\nline\\live") + QChar(0x202E) + ".txt");
}

// New rows reach the views only at publish(), in one insertion per directory,
// parents before children.
TEST_F(TreeFixture, PublishInsertsOnceperDirectoryParentsFirst)
{
    // Fatal mode aborts the test on the first structural inconsistency between the model's signals
    // and its answers.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    // addRoot does not wait for publish(): the root row is inserted immediately.
    ASSERT_EQ(inserted.size(), 1); // the root is published at once
    inserted.clear();

    for (const char *name : {"1", "2", "3"})
        model.tree().addFile(root, name, 1);
    const NodeId a = model.tree().addDirectory(root, "A");
    model.tree().addFile(a, "A1", 1);
    const NodeId b = model.tree().addDirectory(a, "B");
    model.tree().addDirectory(a, "EMPTY");
    model.tree().addFile(b, "B1", 1);
    EXPECT_EQ(inserted.size(), 0);
    // Until publish(), the views see no children of the root and no index for the new directory.
    EXPECT_EQ(model.rowCount(model.indexOf(root)), 0);
    EXPECT_FALSE(model.indexOf(a).isValid());
    EXPECT_TRUE(model.hasPending());

    model.publish();
    // Three insertions: the root's four rows (0 to 3), A's three rows (0 to 2: A1, B and EMPTY)
    // and B's single row; EMPTY has no children, so it causes none.
    ASSERT_EQ(inserted.size(), 3);
    const auto insertion = [&](int i) {
        return std::tuple(model.nodeOf(inserted[i][0].value<QModelIndex>()), inserted[i][1].toInt(),
                          inserted[i][2].toInt());
    };
    EXPECT_EQ(insertion(0), std::tuple(root, 0, 3));
    EXPECT_EQ(insertion(1), std::tuple(a, 0, 2));
    EXPECT_EQ(insertion(2), std::tuple(b, 0, 0));
    EXPECT_EQ(model.rowCount(model.indexOf(root)), 4);
    EXPECT_FALSE(model.hasPending());

    inserted.clear();
    model.publish();
    // A publish with nothing pending emits nothing.
    EXPECT_EQ(inserted.size(), 0);

    // Later rows of known directories come as one insertion each, after the old rows.
    model.tree().addFile(b, "B2", 1);
    model.tree().addFile(b, "B3", 1);
    model.tree().addFile(root, "4", 1);
    model.publish();
    ASSERT_EQ(inserted.size(), 2);
    // B already had one row, so B2 and B3 arrive as rows 1 to 2; the root had four, so "4" becomes
    // row 4.
    EXPECT_EQ(insertion(0), std::tuple(b, 1, 2));
    EXPECT_EQ(insertion(1), std::tuple(root, 4, 4));
}

// Every kind of change the run makes, under the model tester.
TEST_F(TreeFixture, ConsistentThroughAdditionsPublishesAndClears)
{
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setClusterBytes(4096);
    // Two runs so that the second starts from a cleared model that has already been through a full
    // run.
    for (int run = 0; run < 2; ++run) {
        model.clear();
        const NodeId root = model.addRoot(QStringLiteral("C:\\"));
        NodeId dir = root;
        for (int depth = 0; depth < 4; ++depth) {
            for (int i = 0; i < 3; ++i)
                model.tree().addFile(dir, "f" + std::to_string(i), 1000 * i);
            const NodeId unread = model.tree().addDirectory(dir, "locked");
            model.tree().notEntered(unread, NotEntered::Denied);
            // Publishing on odd depths only leaves some directories shown and others still pending
            // when deeper nodes are added beneath them.
            if (depth % 2)
                model.publish();
            dir = model.tree().addDirectory(dir, "d" + std::to_string(depth));
            model.makeVisible(dir);
        }
        model.tree().notEntered(model.tree().addDirectory(root, "late"), NotEntered::OtherDevice);
        model.publish();
        // Marking an already shown directory as not entered must update its existing row
        // consistently.
        model.tree().notEntered(dir, NotEntered::Vanished); // after it was shown
        model.tree().directoryDone(dir);
        // The cluster size changes mid-run only to keep the tester checking; the existing nodes
        // keep the size their run started with.
        model.setClusterBytes(run ? 2048 : 4096);
        model.tree().addFile(root, "last", 1);
        model.publish();
    }
    // Only the second run's root remains, because the clear at the start of that run removed the
    // first tree.
    EXPECT_EQ(model.rowCount(), 1);
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.tree().nodeCount(), 0u);
}

TEST_F(TreeFixture, UnenteredDirectoriesSayWhy)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    struct Case {
        NotEntered why;
        const char *picture;
        const char *toolTip;
    };
    const Case cases[] = {
        {NotEntered::Denied, "DirDenied", "This folder could not be read: permission denied"},
        {NotEntered::Vanished, "DirDenied",
         "This folder could not be read: it was removed during the analysis"},
        {NotEntered::Failed, "DirDenied", "This folder could not be read: listing it failed"},
        {NotEntered::OtherDevice, "Directory",
         "Another filesystem, a mount or a btrfs subvolume begins here; it was not entered"},
        {NotEntered::Unsearchable, "DirDenied",
         "This folder could not be read: its entries cannot be examined"},
        {NotEntered::ContainsItself, "DirDenied",
         "This folder could not be read: it contains itself"},
    };
    for (const Case &c : cases) {
        // Every case adds another directory named "X"; duplicate names under one parent are
        // accepted as separate nodes.
        const NodeId dir = model.tree().addDirectory(root, "X");
        model.publish();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.tree().notEntered(dir, c.why);
        // Each reason change emits exactly one dataChanged for the directory's row, so its picture
        // and tool tip redraw.
        EXPECT_EQ(changed.size(), 1);
        EXPECT_EQ(model.tree().notEnteredReason(dir), c.why);
        // Only OtherDevice keeps the plain folder picture; every other reason switches it to
        // "DirDenied".
        EXPECT_EQ(model.pictureKey(dir), QString::fromLatin1(c.picture));
        EXPECT_EQ(model.data(model.indexOf(dir), Qt::ToolTipRole).toString(),
                  QString::fromLatin1(c.toolTip));
    }
    const NodeId plain = model.tree().addDirectory(root, "Y");
    // With NoNode the call changes no node; Y's reason stays unset afterwards.
    model.tree().notEntered(NoNode, NotEntered::Denied); // no tree built: ignored
    EXPECT_EQ(model.tree().notEnteredReason(plain), std::nullopt);
    EXPECT_EQ(model.pictureKey(plain), QStringLiteral("Directory"));
    // An ordinary directory shows "DirOpen" while selected.
    EXPECT_EQ(model.selectedPictureKey(plain), QStringLiteral("DirOpen"));
    EXPECT_EQ(model.pictureKey(root), QStringLiteral("Hard Disk"));
}

TEST(TreeModel, PicturesComeFromTheInjectedIcons)
{
    QHash<QString, QIcon> icons{{QStringLiteral("Hard Disk"), QIcon(filled(Qt::red))},
                                {QStringLiteral("Directory"), QIcon(filled(Qt::green))},
                                {QStringLiteral("DirOpen"), QIcon(filled(Qt::blue))},
                                {QStringLiteral("File"), QIcon(filled(Qt::white))}};
    // The icon table is keyed by picture name, the same keys pictureKey and selectedPictureKey
    // return.
    DirectoryTreeModel model(NumberFormat(QLocale::c()), icons);
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const NodeId dir = model.tree().addDirectory(root, "D");
    const NodeId file = model.tree().addFile(root, "F", 1);
    const NodeId denied = model.tree().addDirectory(root, "X");
    model.tree().notEntered(denied, NotEntered::Denied);
    model.publish();

    const auto colour = [&](NodeId node, QIcon::Mode mode) {
        const QIcon icon = model.data(model.indexOf(node), Qt::DecorationRole).value<QIcon>();
        // Sampling the centre pixel identifies the icon the model returned for that mode.
        return icon.pixmap(QSize(16, 16), mode).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(colour(root, QIcon::Normal), QColor(Qt::red));
    EXPECT_EQ(colour(dir, QIcon::Normal), QColor(Qt::green));
    EXPECT_EQ(colour(dir, QIcon::Selected), QColor(Qt::blue)); // "DirOpen" while selected
    EXPECT_EQ(colour(file, QIcon::Normal), QColor(Qt::white));
    EXPECT_EQ(colour(denied, QIcon::Normal), QColor(Qt::green)); // no "DirDenied" given
}

// Make-visible is recorded per directory and sent once at publish: each
// directory that holds a node made visible, once, in the order first named,
// then the last node (the view opens what lies above them).
TEST_F(TreeFixture, MakeVisibleIsBatchedPerDirectory)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    QSignalSpy requested(&model, &DirectoryTreeModel::expandRequested);
    // A root made visible has no directory to open: the list is empty and the last node is the
    // root itself.
    model.makeVisible(root);
    model.publish();
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested[0][0].value<QModelIndexList>().isEmpty());
    EXPECT_EQ(model.nodeOf(requested[0][1].value<QModelIndex>()), root);

    const NodeId a = model.tree().addDirectory(root, "A");
    const NodeId b = model.tree().addDirectory(a, "B");
    const NodeId c = model.tree().addDirectory(root, "C");
    NodeId last = NoNode;
    // Files go into B, B, A, C, B; each holder is listed once, in the order first named, so B, A,
    // C, and the last node is the final file in B.
    for (const NodeId dir : {b, b, a, c, b}) {
        last = model.tree().addFile(dir, "F", 1);
        model.makeVisible(last);
    }
    requested.clear();
    model.publish();
    ASSERT_EQ(requested.size(), 1);
    QList<NodeId> dirs;
    for (const QModelIndex &index : requested[0][0].value<QModelIndexList>())
        dirs << model.nodeOf(index);
    EXPECT_EQ(dirs, (QList<NodeId>{b, a, c}));
    EXPECT_EQ(model.nodeOf(requested[0][1].value<QModelIndex>()), last);

    requested.clear();
    // The requests were used up by the previous publish, so nothing is sent again.
    model.publish();
    EXPECT_EQ(requested.size(), 0);
}

// "Automatically Expand Disk Tree" belongs to the tree: while it is on, every
// node added is made visible; switched on between additions, only the later
// ones are, and a node that cannot be added is not.
TEST_F(TreeFixture, AutoExpandMakesVisibleWhatIsAddedWhileItIsOn)
{
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    QSignalSpy requested(&model, &DirectoryTreeModel::expandRequested);
    EXPECT_FALSE(model.autoExpand());
    // Added while auto-expand is off, BEFORE and its file are never requested visible.
    model.tree().addFile(model.tree().addDirectory(root, "BEFORE"), "f", 1);
    model.publish();
    EXPECT_EQ(requested.size(), 0);

    model.setAutoExpand(true);
    const NodeId after = model.tree().addDirectory(root, "AFTER");
    const NodeId file = model.tree().addFile(after, "g", 1);
    // The throw comes before anything is recorded, so the failed addition leaves no make-visible
    // request behind.
    EXPECT_THROW(model.tree().addFile(file, "h", 1),
                 vastrel::support::Failure); // a file holds nothing
    model.publish();
    ASSERT_EQ(requested.size(), 1);
    QList<NodeId> dirs;
    for (const QModelIndex &index : requested[0][0].value<QModelIndexList>())
        dirs << model.nodeOf(index);
    // AFTER's holder is the root and g's holder is AFTER; BEFORE is absent because its nodes came
    // before the switch.
    EXPECT_EQ(dirs, (QList<NodeId>{root, after}));
    EXPECT_EQ(model.nodeOf(requested[0][1].value<QModelIndex>()), file);

    // Switching it off stops later additions from being recorded.
    model.setAutoExpand(false);
    model.tree().addFile(after, "i", 1);
    requested.clear();
    model.publish();
    EXPECT_EQ(requested.size(), 0);
}

// The figure a benchmark divides by the nodes counts what the tree holds
// for them, names included: ten thousand names of a thousand bytes hold ten
// million bytes, far more than their nodes.
TEST(TreeModelMemory, CountsTheBytesOfEveryName)
{
    DirectoryTreeModel model(NumberFormat(QLocale::c()));
    const NodeId root = model.addRoot(QStringLiteral("C:\\"));
    const std::string longName(1000, 'n');
    // The expected total: 10,000 names of 1000 bytes plus their digit suffixes (10×1 + 90×2 +
    // 900×3 + 9000×4 = 38,890), so 10,038,890 bytes.
    std::size_t nameBytes = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::string name = longName + std::to_string(i);
        model.tree().addFile(root, name, 1);
        nameBytes += name.size();
    }
    // The root is marked done and published first, so memoryBytes is read with nothing left
    // pending.
    model.tree().directoryDone(root);
    model.publish();
    EXPECT_GE(model.memoryBytes(), nameBytes);
}
