// A whole run of the window over a chain of 20,000 folders, under a limit of
// 256 descriptors for the whole process: it ends, with its figures shown and
// no box, and the tree holds every level.

#include "RunFixture.h"
#include "tests/ScratchVolume.h"

#include <sys/resource.h>

namespace vastrel::tests {
namespace {

class DeepRun : public RunFixture {};

TEST_F(DeepRun, FinishesATwentyThousandLevelTreeWithFewDescriptors)
{
    constexpr int levels = 20000;
    ExpectedTotals expected;
    // A file every hundred levels, made relative to descriptors; on a tmpfs
    // where root may mount one, where a chain this deep is quick to remove.
    const auto chain = [&](const std::string &top) {
        int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 1; level <= levels; ++level) {
            ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
            expected.add(0);
            if (level % 100 == 0) {
                const int file = ::openat(fd, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                ASSERT_EQ(::ftruncate(file, level * 1000), 0);
                ::close(file);
                expected.add(level * 1000);
            }
            const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        ::close(fd);
    };
    auto volume = std::make_unique<ScratchVolume>(VolumeKind::Tmpfs, tree, chain);
    if (!volume->usable()) {
        expected = {};
        volume = std::make_unique<ScratchVolume>(VolumeKind::TemporaryFolder, tree, chain);
    }
    machineOn(volume->top(), diskGeometry(treeCluster, treeClusters));
    loadOnTree();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    clickGo();
    ::setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(dialogs.shown.empty());
    expectIdle();
    expectFigures(expected);
    const views::DirectoryTreeModel &model = window->treeModel();
    EXPECT_EQ(model.tree().nodeCount(), std::size_t(expected.count) + 1);
    const auto deepest = analysis::NodeId(model.tree().nodeCount() - 1); // the last one added
    EXPECT_GE(depthOf(deepest), levels);
}

} // namespace
} // namespace vastrel::tests
