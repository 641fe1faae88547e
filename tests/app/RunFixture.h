#pragma once

// Whole runs of the real window over a real temporary tree: the machine has
// "/" as C: and a second fixed disk D: mounted on the tree, the walk goes
// through the real Linux listing, and an event pump lets the window live in
// every yield and hands the yield to the test, which may click, close or
// switch options there. The expected figures are worked out here from the
// sizes the fixture gave its files (ExpectedTotals).

#include "WindowFixture.h"
#include "platform/Environment.h"
#include "platform/EventPump.h"
#include "tests/TempTree.h"
#include "tests/doubles/ExpectedTotals.h"
#include "views/model/DirectoryTreeModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <array>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vastrel::tests {

// The walk's yield in a test: publishes the tree as the window asks, runs one
// pass of Qt's event loop, then calls `action` with the yield's 1-based number.
class WindowPump final : public platform::EventPump {
public:
    long count = 0;
    std::function<void(long)> action;
    bool interruptible = true; // as the window last set it

    void yield() override
    {
        ++count;
        if (m_beforePass)
            m_beforePass();
        QCoreApplication::processEvents();
        if (action)
            action(count);
    }
    void setBeforePass(std::function<void()> hook) override { m_beforePass = std::move(hook); }
    void setInterruptible(bool on) override { interruptible = on; }

private:
    std::function<void()> m_beforePass;
};

// The program folder and user name a test chooses; removing files is Linux's own.
class TestEnvironment final : public platform::LinuxEnvironment {
public:
    QString user = QStringLiteral("tester");
    std::string folder = "/nonexistent-vastrel-folder";

    QString userName() override { return user; }
    std::string programFolder() override { return folder; }
};

// `numerator` / `denominator` rounded half away from zero to an integer (both positive).
inline std::int64_t roundedQuotient(std::int64_t numerator, std::int64_t denominator)
{
    return (2 * numerator + denominator) / (2 * denominator);
}

// A count of hundredths or tenths (`decimals` of them) as "1,234.56", with
// English separators.
inline QString decimalText(std::int64_t scaled, int decimals)
{
    std::int64_t unit = 1;
    for (int i = 0; i < decimals; ++i)
        unit *= 10;
    QString whole = QString::number(scaled / unit);
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3)
        whole.insert(at, QLatin1Char(','));
    if (decimals == 0)
        return whole;
    return whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(scaled % unit, decimals, 10, QLatin1Char('0'));
}

// The window on a test machine, with a tree to walk. Figures are written in
// English (United States) for the whole test.
class RunFixture : public WindowFixture {
protected:
    // The clusters of the two disks and D:'s capacity: 8,192 MB, a multiple of
    // every candidate's 65,536 clusters, so a divisor one short would show.
    static constexpr std::int64_t systemCluster = 32768; // C:
    static constexpr std::int64_t treeCluster = 4096;    // D:
    static constexpr std::int64_t treeClusters = 2048000;
    static constexpr std::int64_t treeTotalMB = 8192;

    void SetUp() override
    {
        m_previousLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        pump = &windowPump;
        environment = &testEnvironment;
    }
    void TearDown() override
    {
        // The window goes before the tree, the pump and the environment it uses.
        testers.clear();
        window.reset();
        QLocale::setDefault(m_previousLocale);
    }

    // C: is "/" (32 KB clusters), D: the temporary tree (4 KB clusters).
    void machineOnTree() { machineOn(tree.path(), diskGeometry(treeCluster, treeClusters)); }
    // C: is "/", D: the folder `top` with `geometry`; the fixture's entries are made there.
    void machineOn(const std::string &top, const platform::Geometry &geometry)
    {
        m_top = top;
        volumes.add("/dev/sda2", "/", "ext4", "SYSTEM").geometry =
            diskGeometry(systemCluster, 100000);
        volumes.add("/dev/sdb1", top, "ext4", "SAMPLES").geometry = geometry;
    }

    // Makes the file `path` below D:'s top with `size` bytes (sparse) and records the size.
    void file(const std::string &path, std::int64_t size)
    {
        const int fd = ::open(at(path).c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << path;
        const int result = ::ftruncate(fd, off_t(size));
        ::close(fd);
        ASSERT_EQ(result, 0) << path;
        sizes[path] = size;
    }
    void dir(const std::string &path)
    {
        ASSERT_EQ(::mkdir(at(path).c_str(), 0755), 0) << path;
        sizes[path] = 0;
    }
    void symlink(const std::string &target, const std::string &path)
    {
        ASSERT_EQ(::symlink(target.c_str(), at(path).c_str()), 0) << path;
        sizes[path] = std::int64_t(target.size()); // a link's own size: its target's length
    }
    // Records an entry that D:'s filesystem made by itself (ext4's lost+found).
    void existing(const std::string &path, std::int64_t size) { sizes[path] = size; }

    // A small disk: three levels of folders, a big sparse file (figures over
    // 1,000 MB), an empty folder, exact multiples, an empty file, a name with
    // a blank and one with a backslash, and a symbolic link (not followed).
    void sampleTree()
    {
        dir("DOCS");
        file("DOCS/REPORT.TXT", 5000);
        file("DOCS/MY FILE.TXT", 4096);
        file("DOCS/back\\slash.txt", 1);
        dir("DOCS/DEEP");
        file("DOCS/DEEP/notes.txt", 12345);
        dir("DOCS/DEEP/ER");
        file("DOCS/DEEP/ER/c.bin", 2049);
        dir("DOCS/DEEP/ER/STILL");
        file("DOCS/DEEP/ER/STILL/a.bin", 70000);
        file("DOCS/DEEP/ER/STILL/b.bin", 0);
        file("DOCS/DEEP/ER/STILL/d.bin", 131072);
        dir("EMPTY");
        dir("MEDIA");
        file("MEDIA/song.ogg", 3456789);
        file("MEDIA/clip.mp4", 65536);
        file("BIG.ISO", 1500000123);
        symlink("DOCS/REPORT.TXT", "report-link");
    }

    // The figures of exactly the entries in `paths`.
    ExpectedTotals expectedFor(const std::set<std::string> &paths) const
    {
        ExpectedTotals expected;
        for (const std::string &path : paths)
            expected.add(sizes.at(path));
        return expected;
    }
    // The figures of the whole tree.
    ExpectedTotals expectedAll() const
    {
        std::set<std::string> all;
        for (const auto &entry : sizes)
            all.insert(entry.first);
        return expectedFor(all);
    }

    // Loads the window and selects D:, ready for a run on the tree.
    app::frmMain &loadOnTree()
    {
        load();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        clickDrive(2);
        EXPECT_EQ(window->selectedDrive(), 2);
        return *window;
    }

    // Clicks "&Analyze" (or "&Stop Analysis...") with the mouse.
    void clickGo() { QTest::mouseClick(c().cmdGo, Qt::LeftButton); }

    // The path below the tree's top of every node but the root, as the tree holds it.
    std::set<std::string> treePaths()
    {
        std::set<std::string> paths;
        const views::DirectoryTreeModel &model = window->treeModel();
        for (analysis::NodeId node = 0; node < model.tree().nodeCount(); ++node) {
            if (model.tree().kind(node) != views::NodeKind::Root)
                paths.insert(pathOf(node));
        }
        return paths;
    }
    std::string pathOf(analysis::NodeId node)
    {
        const views::DirectoryTreeModel &model = window->treeModel();
        std::string path(model.tree().nameBytes(node));
        for (analysis::NodeId up = model.tree().parentNode(node);
             up != analysis::NoNode && model.tree().kind(up) != views::NodeKind::Root;
             up = model.tree().parentNode(up))
            path = std::string(model.tree().nameBytes(up)) + "/" + path;
        return path;
    }
    // How many folders lie above the node (1 for an entry at the tree's top).
    int depthOf(analysis::NodeId node)
    {
        int depth = 0;
        for (analysis::NodeId up = window->treeModel().tree().parentNode(node);
             up != analysis::NoNode; up = window->treeModel().tree().parentNode(up))
            ++depth;
        return depth;
    }
    // The node of `path` ("" for the root); NoNode when the tree has none.
    analysis::NodeId nodeAt(const std::string &path)
    {
        const views::DirectoryTreeModel &model = window->treeModel();
        for (analysis::NodeId node = 0; node < model.tree().nodeCount(); ++node) {
            const bool root = model.tree().kind(node) == views::NodeKind::Root;
            if (root ? path.empty() : (!path.empty() && pathOf(node) == path))
                return node;
        }
        return analysis::NoNode;
    }

    // Checks the boxes and the table against `expected` for a drive of
    // `totalMB` (the "% of Used" cells empty when nothing is used).
    void expectFigures(const ExpectedTotals &expected, std::int64_t totalMB = treeTotalMB)
    {
        const std::int64_t usedTenths = roundedQuotient(expected.bytes * 10, 1024000);
        EXPECT_EQ(c().txtNumFiles->text(), decimalText(expected.count, 0));
        EXPECT_EQ(c().txtSize->text(), decimalText(usedTenths, 1) + " MB");
        QStringList drives, unused, shares;
        for (int i = 0; i < 6; ++i) {
            const std::int64_t divisor = (std::int64_t{2} << i) * 64;
            drives << QString::number((totalMB + divisor - 1) / divisor);
            unused << decimalText(roundedQuotient(expected.unused[i] * 100, 1024000), 2) + " MB";
            // unused / used bytes, as a percentage with two decimals and no
            // separators (small files can leave more unused than they use)
            shares << (expected.bytes == 0
                           ? QString()
                           : decimalText(
                                 roundedQuotient(expected.unused[i] * 10000, expected.bytes), 2)
                                     .remove(QLatin1Char(',')) +
                                 " %");
        }
        EXPECT_EQ(tableColumn(0),
                  (QStringList{"02 KB", "04 KB", "08 KB", "16 KB", "32 KB", "64 KB"}));
        EXPECT_EQ(tableColumn(1), drives);
        EXPECT_EQ(tableColumn(2), unused);
        EXPECT_EQ(tableColumn(3), shares);
    }

    // The window is idle again after a run: captions, states, pointer, status.
    void expectIdle()
    {
        EXPECT_FALSE(window->runState().analyzing());
        EXPECT_EQ(c().cmdGo->text(), "&Analyze");
        EXPECT_TRUE(c().cmdGo->isEnabled());
        EXPECT_TRUE(c().chkMakeTree->isEnabled());
        EXPECT_TRUE(c().listDrives->isEnabled());
        EXPECT_FALSE(c().timUpdate->isActive());
        EXPECT_EQ(window->windowTitle(), "Vastrel");
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(status(), "Ready.");
        EXPECT_EQ(window->runState().aniFrame(), 1);
    }

    TempTree tree;
    std::map<std::string, std::int64_t> sizes; // every entry made, by path; folders 0
    WindowPump windowPump;
    TestEnvironment testEnvironment;

private:
    std::string at(const std::string &path) const
    {
        return (m_top.empty() ? tree.path() : m_top) + "/" + path;
    }

    std::string m_top;
    QLocale m_previousLocale;
};

} // namespace vastrel::tests
